/*
 * Drives real publish, serve and update processes for end-to-end tests and reads what they print.
 * A PublishedGame owns a temporary root holding game, server and install folders. A test writes
 * game files, publishes them and serves them, then may run Update repeatedly. TakeRequests returns
 * the server's access-log lines between calls, and Update's standard output is parsed as one JSON
 * event per line.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>



namespace tavrune::e2e {

// Skips empty lines and keeps a final line that has no newline, so "{...}\n\n{...}" gives two
// events; a line that is not JSON makes json::parse throw.
std::vector<json> ParseEvents(const std::string& out) {
    std::vector<json> events;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) events.push_back(json::parse(out.substr(start, end - start)));
        start = end + 1;
    }
    return events;
}

std::vector<json> UpdateRun::OfKind(const std::string& kind) const {
    std::vector<json> found;
    for (const json& e : events) {
        if (e["event"] == kind) found.push_back(e);
    }
    return found;
}

std::vector<std::string> UpdateRun::Statuses() const {
    std::vector<std::string> statuses;
    for (const json& e : OfKind("display")) {
        if (e.contains("status")) statuses.push_back(e["status"]);
    }
    return statuses;
}

int UpdateRun::StatusIndex() const {
    const auto indices = OfKind("status_index");
    // Returns 0 when the run reported no status_index event.
    return indices.empty() ? 0 : indices.back()["index"].get<int>();
}

PublishedGame::PublishedGame() { std::filesystem::create_directories(GameDir()); }

PublishedGame::~PublishedGame() {
    // server_ is set only after Serve ran.
    if (server_) server_->Stop();
}

void PublishedGame::WriteGameFile(const std::string& relative, const std::string& content) {
    test::WriteFile(GameDir() / relative, content);
}

void PublishedGame::Publish(const std::vector<std::string>& options) {
    std::vector<std::string> args = {TAVRUNE_PUBLISH_EXE, GameDir().string(), ServerRoot().string(),
                                     "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    const test::ProcessResult result = test::RunProcess(args);
    // A fatal assertion here returns only from Publish, and the calling test keeps running.
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
}

void PublishedGame::Serve() {
    server_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
        TAVRUNE_SERVE_EXE, ServerRoot().string(), "--listen", "127.0.0.1:0"});
    const std::string line = server_->WaitForLine("listening on ");
    ASSERT_FALSE(line.empty()) << server_->Output();
    baseUrl_ = line.substr(line.find("http"));
    if (baseUrl_.back() != '/') baseUrl_ += '/';
    // Drops the lines logged so far, so the next call reports only later requests.
    TakeRequests();
}

std::vector<std::string> PublishedGame::TakeRequests() {
    const std::string log = server_ ? server_->Output() : "";
    std::vector<std::string> lines;
    std::size_t start = logSeen_;
    while (start < log.size()) {
        const std::size_t end = log.find('\n', start);
        // A partial last line is left for a later call, because logSeen_ stays at its start.
        if (end == std::string::npos) break;
        const std::string line = log.substr(start, end - start);
        if (line.find("\"GET ") != std::string::npos || line.find("\"POST ") != std::string::npos) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    logSeen_ = start;
    return lines;
}

UpdateRun PublishedGame::Update(const std::vector<std::string>& options) {
    std::vector<std::string> args = {TAVRUNE_UPDATE_EXE, "--base-url", baseUrl_, "--dir",
                                     InstallDir().string(), "--json"};
    args.insert(args.end(), options.begin(), options.end());
    UpdateRun run;
    // The exit code is not checked here; tests read it from process.
    run.process = test::RunProcess(args);
    run.events = ParseEvents(run.process.out);
    return run;
}

}  // namespace tavrune::e2e
