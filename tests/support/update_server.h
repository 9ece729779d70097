#pragma once
// A real update server on loopback: files.xml, single files as "<path>.bz2" and download.php,
// which parses a batch request body as the real server script does and answers with the
// bzip2 streams of the named files back to back. Knobs let tests cut, refuse or slice
// replies.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "tavrune/file_record.h"

namespace tavrune::test {

// Pseudo-random bytes: they do not compress, so their stream is as large as they are.
// The same `variant` gives the same bytes.
std::string RandomBytes(std::size_t size, unsigned variant);

// One bzip2 stream of `data` made with libbz2.
std::string Bzip2(std::string_view data, int blockSize100k = 9);
std::string Bunzip2(std::string_view stream);
Md5Digest Md5Of(std::string_view data);
std::string Md5Hex(std::string_view data);
// "%41" -> "A"; "+" stays "+".
std::string PercentDecode(std::string_view text);
// The 16 hexadecimal digits of a timestamp's 64 bits, as a manifest writes them.
std::string TimestampHex(double timestamp);

struct ServedFile {
    std::string path;     // as in the manifest: relative, backslashes, UTF-8
    std::string content;  // the file as it lies on disk
    std::string stream;   // what the server sends: bzip2 of content (tests may replace it)
    double timestamp = 1.0;
    bool critical = false;
    bool once = false;
    std::optional<std::int64_t> manifestSize;  // default: the stream's length
    std::string hashHex;                       // default: MD5 of content
};

class UpdateServer {
  public:
    explicit UpdateServer(bool tls = false);
    ~UpdateServer();

    // Adds a file to the manifest and the server (the stream is made from the content).
    ServedFile& Add(std::string path, std::string content, double timestamp = 1.0);
    // The manifest's `self` entry, served as a single file too.
    ServedFile& SetSelf(std::string path, std::string content);
    // files.xml as the operator's tool writes it; SetManifest replaces it.
    std::string ManifestText() const;
    void SetManifest(std::string text);

    void Start();
    std::string BaseUrl() const { return server_.BaseUrl(); }

    // Knobs (set before the run).
    std::size_t pieceSize = 0;            // >0: replies go out in chunks of this many bytes
    std::optional<std::size_t> cutAfter;  // replies stop (connection cut) after so many bytes
    // Times a batch reply stops at this name and sends `refusalText` instead of its stream.
    std::map<std::string, int> refuse;
    std::string refusalText = "Server busy, try again";

    // What the server was asked.
    std::vector<std::vector<std::string>> BatchNames() const;  // names per batch request
    std::vector<std::string> BatchBodies() const;
    std::vector<std::string> SingleRequests() const;  // paths asked for by GET, decoded

  private:
    void Reply(httplib::Response& res, std::string body, const char* type);
    const ServedFile* Find(const std::string& path) const;

    LoopbackServer server_;
    std::vector<ServedFile> files_;
    std::optional<ServedFile> self_;
    std::optional<std::string> manifest_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> batchNames_;
    std::vector<std::string> batchBodies_;
    std::vector<std::string> singleRequests_;
};

// Changes the working directory for the life of the object (the engine resolves manifest
// paths against it).
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::filesystem::path& path);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace tavrune::test
