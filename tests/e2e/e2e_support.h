#pragma once
// A game folder published by tavrune-publish, served by tavrune-serve, and installed by
// tavrune-update: all real processes on 127.0.0.1.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback_server.h"

namespace tavrune::e2e {

using nlohmann::json;

// The outcome of one tavrune-update run with --json.
struct UpdateRun {
    test::ProcessResult process;
    std::vector<json> events;

    std::vector<json> OfKind(const std::string& kind) const;
    // Every status text shown, in order.
    std::vector<std::string> Statuses() const;
    int StatusIndex() const;  // the last status index
};

std::vector<json> ParseEvents(const std::string& out);

class PublishedGame {
public:
    PublishedGame();
    ~PublishedGame();

    std::filesystem::path GameDir() const { return root_.Path() / "game"; }
    std::filesystem::path ServerRoot() const { return root_.Path() / "server"; }
    std::filesystem::path InstallDir() const { return root_.Path() / "install"; }

    void WriteGameFile(const std::string& relative, const std::string& content);
    // Runs tavrune-publish GAME_DIR SERVER_ROOT with `options`; fails the test on error.
    void Publish(const std::vector<std::string>& options = {});
    // Starts tavrune-serve on a free port (once).
    void Serve();
    std::string BaseUrl() const { return baseUrl_; }
    // Access-log lines of the server since the last call.
    std::vector<std::string> TakeRequests();

    UpdateRun Update(const std::vector<std::string>& options = {});

private:
    test::TempDir root_;
    std::unique_ptr<test::BackgroundProcess> server_;
    std::string baseUrl_;
    std::size_t logSeen_ = 0;
};


}  // namespace tavrune::e2e
