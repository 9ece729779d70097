#pragma once
// Runs whole update runs against a loopback update server, in a temporary working directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "recording_sink.h"
#include "tavrune/downloader_thread.h"
#include "update_server.h"

namespace tavrune::test {

// Settings for an update run against `baseUrl`, reporting to `sink`.
inline DownloadSettings SettingsFor(const std::string& baseUrl, UiSink& sink) {
    DownloadSettings settings;
    settings.BaseUrl = std::u16string(baseUrl.begin(), baseUrl.end());
    settings.Sink = &sink;
    return settings;
}

struct RunResult {
    RunOutcome outcome = RunOutcome::Running;
    double lastTimestamp = 0.0;
};

class UpdateFixture : public testing::Test {
  protected:
    TempDir dir;
    WorkingDirectory cwd{dir.Path()};
    RecordingSink sink;
    UpdateServer server;

    // One update run to its end. `launcherExe` empty: the test binary itself.
    RunResult Run(double lastTimestamp = 0.0, bool fullCheck = false,
                  std::filesystem::path launcherExe = {},
                  std::vector<std::string> restartArguments = {}) {
        DownloadSettings settings = SettingsFor(server.BaseUrl(), sink);
        settings.ClientExe = u"client\\tr.exe";
        settings.FullCheck = fullCheck;
        settings.LauncherExe = std::move(launcherExe);
        settings.RestartArguments = std::move(restartArguments);
        RunResult result;
        result.lastTimestamp = lastTimestamp;
        TDownloaderThread thread(true, settings, result.lastTimestamp);
        thread.Start();
        thread.WaitFor();
        result.outcome = thread.Outcome();
        return result;
    }

    std::string Read(const std::filesystem::path& path) { return ReadFile(dir.Path() / path); }
    bool Exists(const std::filesystem::path& path) {
        return std::filesystem::exists(dir.Path() / path);
    }
    // Files in the working directory whose name holds ".part-" (left-over temporaries).
    std::vector<std::string> LeftOverTemporaries() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
            if (entry.path().filename().string().find(".part-") != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }
};

}  // namespace tavrune::test
