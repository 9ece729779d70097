// Commands of the running window against a real update server: the full check, and the
// taskbar progress of an update run on the test's own session bus.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>

#include "real_window.h"
#include "session_bus.h"
#include "tavrune/platform/taskbar_progress.h"
#include "update_server.h"

namespace tavrune {
namespace {

class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        SetWebAddressOpener([](const QUrl&) {});
        // Process-wide: each run of the window starts from a fresh installation.
        AppSettings.LastTimestamp = 0.0;
    }
    void TearDown() override { SetWebAddressOpener({}); }

    test::TempDir installation;
    test::WorkingDirectory inInstallation{installation.Path()};
};

// How often the server was asked for the manifest path `name` (in batches or alone).
std::size_t TimesAskedFor(const test::UpdateServer& server, const std::string& name) {
    std::size_t count = 0;
    for (const auto& batch : server.BatchNames()) {
        count += std::count(batch.begin(), batch.end(), name + ".bz2");
    }
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    for (const std::string& single : server.SingleRequests()) {
        if (single == name || single == slashed) ++count;
    }
    return count;
}

TEST_F(Commands, FullCheckRunsANewEngineThatFindsAChangedFile) {
    test::UpdateServer server;
    server.Add("data\\maps\\region.map", "grass, stone, river", 5.0);
    server.Add("readme.txt", "Welcome to Varo", 6.0);
    server.Start();
    LauncherWindows windows(server.BaseUrl());
    TMainForm& form = windows.Foreground();
    ASSERT_TRUE(ServeUntil([&] { return windows.RunEnded(); }));
    ASSERT_EQ(form.Downloader->Outcome(), RunOutcome::Fetched);
    const auto region = installation.Path() / "data" / "maps" / "region.map";
    ASSERT_EQ(test::ReadFile(region), "grass, stone, river");
    ASSERT_EQ(TimesAskedFor(server, "data\\maps\\region.map"), 1u);

    // Twice: a second full check after the first runs the engine again with the flag.
    for (std::size_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Same size, same timestamp: only reading the content tells it changed.
        test::WriteFile(region, "grass, stone, lava!");
        form.FullCheckBtnClick();
        EXPECT_FALSE(form.StartBtn->Enabled());
        EXPECT_FALSE(form.StartBtn2->Enabled());
        EXPECT_FALSE(form.FullCheckBtn->Enabled());
        ASSERT_NE(form.Downloader, nullptr);
        // A new engine: it cannot end before this thread serves its hand-overs.
        EXPECT_FALSE(form.Downloader->Finished());
        ASSERT_TRUE(ServeUntil([&] { return windows.RunEnded(); }));
        EXPECT_EQ(form.Downloader->Outcome(), RunOutcome::Fetched);
        EXPECT_EQ(test::ReadFile(region), "grass, stone, river");
        EXPECT_EQ(TimesAskedFor(server, "data\\maps\\region.map"), 1 + round);
        EXPECT_EQ(TimesAskedFor(server, "readme.txt"), 1u);  // unchanged: not fetched again
        EXPECT_TRUE(form.StartBtn->Enabled());
        EXPECT_TRUE(form.FullCheckBtn->Enabled());
    }
}

TEST_F(Commands, TheLauncherEntryFollowsARealRun) {
    LauncherEntryRecorder recorder;
    ASSERT_TRUE(recorder.Listen(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"))))
        << "the test runs on a session bus of its own (dbus-run-session)";
    test::UpdateServer server;
    std::string content;
    for (int i = 0; content.size() < 3'000'000; ++i) content += std::to_string(i * 7919 % 1000003);
    server.Add("data\\world.pak", content, 3.0);
    server.pieceSize = 64 * 1024;  // the reply arrives in pieces: the progress moves
    server.Start();
    LauncherWindows windows(server.BaseUrl());
    ASSERT_TRUE(ServeUntil([&] { return windows.RunEnded(); }));
    ASSERT_EQ(windows.Foreground().Downloader->Outcome(), RunOutcome::Fetched);
    ServeUntil([] { return false; }, 300ms);
    const auto& updates = recorder.WaitFor(4);
    std::string seen;
    for (const auto& update : updates) {
        seen += std::to_string(update.progress) + (update.visible ? " shown; " : " hidden; ");
    }
    SCOPED_TRACE(seen);

    ASSERT_GE(updates.size(), 4u);
    for (const auto& update : updates) EXPECT_EQ(update.appUri, TaskbarProgress::kAppUri);
    EXPECT_FALSE(updates.front().visible);  // created with no progress
    // The transfer's progress: shown, rising step by step, up to full.
    std::vector<double> transfer;
    std::size_t full = 0;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        if (!updates[i].visible) continue;
        if (updates[i].progress > 0.001 && updates[i].progress < 0.999) {
            transfer.push_back(updates[i].progress);
        } else if (updates[i].progress == 1.0 && !transfer.empty()) {
            full = i;
        }
    }
    EXPECT_GE(transfer.size(), 10u);
    EXPECT_TRUE(std::is_sorted(transfer.begin(), transfer.end()));
    EXPECT_GT(full, 0u) << "the finished transfer shows full progress";
    // The end of the run takes the progress away.
    EXPECT_FALSE(updates.back().visible);
}

}  // namespace
}  // namespace tavrune
