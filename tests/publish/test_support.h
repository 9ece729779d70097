#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "update_server.h"

namespace tavrune::publish_test {

namespace fs = std::filesystem;

// The shared test helpers, under the names these tests use.
using test::Bzip2;
using test::Md5Hex;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;
using test::WriteFile;

// Deterministic bytes that compress moderately.
std::string SampleBytes(std::size_t size, unsigned variant);

// A small game folder: launcher.exe, a.txt, empty.dat, data/R&D.txt, data/big.bin,
// "data/maps/level 1.map" and "Übersicht/ël an.txt" (UTF-8 names).
void MakeSampleGame(const fs::path& game);
// The options the sample is published with: self launcher.exe, *.map critical, a.txt once.
std::vector<std::string> SampleOptions();

ProcessResult RunPublish(const fs::path& game, const fs::path& root,
                         const std::vector<std::string>& options = {});

// An update server running as a child process on loopback, its log going to a file (a pipe
// nobody drains would stall it); stopped on destruction.
class ServerProcess {
  public:
    enum class Kind { kTavruneServe, kPhp };
    ServerProcess(Kind kind, const fs::path& root, const std::vector<std::string>& extra_args = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& base_url() const { return base_url_; }  // ends with "/"
    // Sends SIGTERM and waits; returns the exit status (128 + signal number when it had to be
    // killed).
    int Stop();

  private:
    pid_t pid_ = -1;
    std::string base_url_;
    fs::path log_;
};

struct HttpReply {
    bool transferred = false;  // false when the transfer itself failed
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
};

// `ca_file`: trust this certificate (PEM) for https addresses.
HttpReply HttpGet(const std::string& url, bool head = false, const std::string& ca_file = "");
HttpReply HttpPost(const std::string& url, const std::string& body);

// The batch body the launcher sends for these manifest paths ("NAME.bz2" joined by "*"),
// made by the launcher's own code (BatchRequestBody for any other list text).
std::string LauncherBatchBody(const std::vector<std::string>& names);

// The single-file address as the launcher forms it from a manifest path.
std::string LauncherFileUrl(const std::string& base_url, const std::string& manifest_path);

// Splits back-to-back bzip2 streams into their contents; nullopt on damaged data.
std::optional<std::vector<std::string>> DecompressStreams(const std::string& data);

struct ParsedEntry {
    std::string element;
    std::string path;
    std::int64_t size = 0;
    std::string hash;
    std::optional<std::string> timestamp;
    bool once = false;
};
struct ParsedManifest {
    std::optional<ParsedEntry> self;
    std::vector<ParsedEntry> entries;
};
// The manifest read with pugixml the way the launcher reads it.
ParsedManifest ParseManifestXml(const std::string& xml);
// A timestamp attribute as the launcher reads it: seconds since 1970 UTC.
double TimestampValue(const std::string& hex);

}  // namespace tavrune::publish_test
