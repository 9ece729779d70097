// The launcher executable itself, stamped with the address of a loopback update server and
// started as a real process on the X display.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "loopback_server.h"

namespace tavrune {
namespace {

// Runs a program and returns its standard output; the exit code goes to `exitCode`.
QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(20000);
    if (exitCode) *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The visible windows titled as the launcher's.
QStringList LauncherWindowIds() {
    int code = 0;
    const QString ids =
        RunTool("xdotool", {"search", "--onlyvisible", "--name", "^Tavrune Varo$"}, &code);
    return code == 0 ? ids.split('\n', Qt::SkipEmptyParts) : QStringList();
}

// A copy of the launcher in `dir`, stamped with `baseUrl` (the news page under it) and, when
// given, `clientExe`. Empty when the stamping failed.
QString StampLauncher(const std::filesystem::path& dir, const std::string& baseUrl,
                      const QString& clientExe = {}) {
    std::filesystem::create_directories(dir);
    const QString launcher = QString::fromStdString((dir / "tavrune-launcher").string());
    QStringList arguments{TAVRUNE_LAUNCHER,
                          "--base-url",
                          QString::fromStdString(baseUrl),
                          "--news-url",
                          QString::fromStdString(baseUrl + "news.html"),
                          "-o",
                          launcher};
    if (!clientExe.isEmpty()) arguments << "--client-exe" << clientExe;
    int code = -1;
    RunTool(TAVRUNE_KITMAKER, arguments, &code);
    if (code != 0) return {};
    std::filesystem::permissions(launcher.toStdString(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    return launcher;
}

// Waits until both layers of a launcher are shown.
bool WaitForBothLayers() {
    QElapsedTimer timer;
    timer.start();
    while (LauncherWindowIds().size() < 2) {
        if (timer.elapsed() > 15000) return false;
        QThread::msleep(100);
    }
    return true;
}

// A left click at a point of the screen.
void ClickAt(int x, int y) {
    RunTool("xdotool",
            {"mousemove", QString::number(x), QString::number(y), "sleep", "0.2", "click", "1"});
}

// The launcher's window is centred on the 1280 x 800 screen.
constexpr int kLeft = (1280 - 1092) / 2;
constexpr int kTop = (800 - 704) / 2;

class LauncherProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n</files>\n",
                            "text/xml");
        });
        server.Start();
        launcher = StampLauncher(folder.Path(), server.BaseUrl());
        ASSERT_FALSE(launcher.isEmpty());
    }

    test::LoopbackServer server;
    test::TempDir folder;
    QString launcher;
};

TEST_F(LauncherProcess, StartsCentredAndItsCloseButtonEndsItWithCodeZero) {
    QProcess process;
    process.start(launcher, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(WaitForBothLayers());
    const QStringList windows = LauncherWindowIds();
    ASSERT_EQ(windows.size(), 2) << "both layers are shown";
    for (const QString& window : windows) {
        const QString geometry = RunTool("xdotool", {"getwindowgeometry", "--shell", window});
        EXPECT_TRUE(geometry.contains("X=94\nY=48\nWIDTH=1092\nHEIGHT=704"))
            << geometry.toStdString();
    }
    // The close button's middle, on screen.
    ClickAt(kLeft + 1014 + 14, kTop + 46 + 14);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(LauncherProcess, AsRootWithTheWebSandboxOnItRunsWithoutTheNewsPanel) {
    if (::geteuid() != 0) GTEST_SKIP() << "the web engine refuses only root";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QTWEBENGINE_DISABLE_SANDBOX");
    environment.remove("QTWEBENGINE_CHROMIUM_FLAGS");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(launcher, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(WaitForBothLayers());
    EXPECT_FALSE(process.waitForFinished(1500)) << "the launcher keeps running";
    ClickAt(kLeft + 1014 + 14, kTop + 46 + 14);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(LauncherProcess, WithoutASessionBusItRunsWithoutTaskbarProgress) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrune-bus");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(launcher, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(WaitForBothLayers());
    // Start is enabled only once the update run has ended; the client is missing, so it only
    // ends the launcher.
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 15000) {
        ClickAt(kLeft + 642 + 100, kTop + 607 + 23);
        process.waitForFinished(500);
    }
    ASSERT_EQ(process.state(), QProcess::NotRunning) << "the run ended and Start was pressed";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST_F(LauncherProcess, UnreadableSettingsEndItWithCodeOneBeforeAnyWindow) {
    // data.dat that cannot be opened: a socket in its place.
    std::filesystem::create_directories(folder.Path() / "varo_system_en");
    const std::string socketPath = (folder.Path() / "varo_system_en" / "data.dat").string();
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(socket);
    QProcess process;
    process.start(launcher, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    bool windowSeen = false;
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        windowSeen = windowSeen || !LauncherWindowIds().isEmpty();
        process.waitForFinished(50);
    }
    ASSERT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_FALSE(windowSeen);
}

// A manifest that trickles in for a minute: the launcher is in the middle of its download.
class SlowManifestServer {
  public:
    SlowManifestServer() {
        server_.Routes().Get("/files.xml", [this](const httplib::Request&, httplib::Response& res) {
            const std::size_t size = 3'000'000;
            res.set_content_provider(
                size, "text/xml",
                [this, size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (stopping_) return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    const std::string piece(std::min<std::size_t>(10'000, size - offset), ' ');
                    if (!sink.write(piece.data(), piece.size())) return false;
                    ++piecesSent_;
                    return true;
                });
        });
        server_.Start();
    }
    ~SlowManifestServer() {
        stopping_ = true;
        server_.Stop();
    }
    std::string BaseUrl() const { return server_.BaseUrl(); }
    int PiecesSent() const { return piecesSent_; }

  private:
    test::LoopbackServer server_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> piecesSent_{0};
};

// The files and folders under `dir`, relative to it.
std::set<std::string> Contents(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        names.insert(std::filesystem::relative(entry.path(), dir).string());
    }
    return names;
}

TEST(LauncherClose, DuringADownloadEndsAtOnceWithCodeZeroAndWritesNothing) {
    SlowManifestServer server;
    test::TempDir folder;
    const QString launcher = StampLauncher(folder.Path() / "game", server.BaseUrl());
    ASSERT_FALSE(launcher.isEmpty());
    // A desktop of its own: the stamped settings name no shortcut, so none is made.
    const auto desktop = folder.Path() / "home" / "Desktop";
    std::filesystem::create_directories(desktop);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString((folder.Path() / "home").string()));
    environment.insert("XDG_CONFIG_HOME",
                       QString::fromStdString((folder.Path() / "config").string()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(launcher, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(WaitForBothLayers());
    QElapsedTimer timer;
    timer.start();
    while (server.PiecesSent() < 3 && timer.elapsed() < 15000) QThread::msleep(50);
    ASSERT_GE(server.PiecesSent(), 3) << "the manifest transfer is running";

    ClickAt(kLeft + 1014 + 14, kTop + 46 + 14);
    // The whole manifest would take a minute: the launcher ends long before it.
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_LT(server.PiecesSent(), 100) << "the transfer was cut off, not finished";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(Contents(folder.Path() / "game"), std::set<std::string>{"tavrune-launcher"});
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
}

// One Start command: the button pressed, the client the settings name, and which program
// (relative to the launcher's folder) is expected to run.
struct StartCase {
    const char* name;
    int buttonLeft;
    QString clientExe;
    const char* expectedClient;  // "" when nothing can be started
};

class LauncherStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(LauncherStart, RunsTheClientFromAFolderWithSpacesAndEndsTheLauncher) {
    const StartCase& row = GetParam();
    test::LoopbackServer server;
    server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n</files>\n",
                        "text/xml");
    });
    server.Start();
    test::TempDir root;
    const auto folder = root.Path() / "Tavrune Varo games";
    const QString launcher = StampLauncher(folder, server.BaseUrl(), row.clientExe);
    ASSERT_FALSE(launcher.isEmpty());
    // Two clients, each a script that writes its own path into the marker file.
    const auto marker = root.Path() / "client ran";
    for (const char* client : {"game bin/start game.sh", "varo_system_en/tr.exe"}) {
        const auto path = folder / client;
        std::filesystem::create_directories(path.parent_path());
        test::WriteFile(path, "#!/bin/sh\nprintf '%s' \"$0\" > \"" + marker.string() + "\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }

    QProcess process;
    process.start(launcher, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(WaitForBothLayers());
    // The Start buttons are enabled once the update run has ended.
    QElapsedTimer timer;
    timer.start();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 15000) {
        ClickAt(kLeft + row.buttonLeft + 100, kTop + 607 + 23);
        process.waitForFinished(500);
    }
    ASSERT_EQ(process.state(), QProcess::NotRunning) << "the launcher ended";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    if (*row.expectedClient == '\0') {
        QThread::msleep(500);
        EXPECT_FALSE(std::filesystem::exists(marker));
        return;
    }
    timer.restart();
    while (!std::filesystem::exists(marker) && timer.elapsed() < 5000) QThread::msleep(50);
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the client was started";
    EXPECT_EQ(test::ReadFile(marker), (folder / row.expectedClient).string());
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, LauncherStart,
    ::testing::Values(
        StartCase{"StartBtn", 642, "game bin\\start game.sh", "game bin/start game.sh"},
        // Whatever the settings name, the second button runs varo_system_en\tr.exe.
        StartCase{"StartBtn2", 842, "game bin\\start game.sh", "varo_system_en/tr.exe"},
        StartCase{"MissingClient", 642, "game bin\\gone.sh", ""}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavrune
