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
#include <filesystem>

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

class LauncherProcess : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n</files>\n",
                            "text/xml");
        });
        server.Start();
        launcher = QString::fromStdString((folder.Path() / "tavrune-launcher").string());
        int code = -1;
        RunTool(
            TAVRUNE_KITMAKER,
            {TAVRUNE_LAUNCHER, "--base-url", QString::fromStdString(server.BaseUrl()), "--news-url",
             QString::fromStdString(server.BaseUrl() + "news.html"), "-o", launcher},
            &code);
        ASSERT_EQ(code, 0);
        std::filesystem::permissions(launcher.toStdString(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
    }

    test::LoopbackServer server;
    test::TempDir folder;
    QString launcher;
};

TEST_F(LauncherProcess, StartsCentredAndItsCloseButtonEndsItWithCodeZero) {
    QProcess process;
    process.start(launcher, {});
    ASSERT_TRUE(process.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    QStringList windows;
    while ((windows = LauncherWindowIds()).size() < 2 && timer.elapsed() < 15000) {
        QThread::msleep(100);
    }
    ASSERT_EQ(windows.size(), 2) << "both layers are shown";
    for (const QString& window : windows) {
        const QString geometry = RunTool("xdotool", {"getwindowgeometry", "--shell", window});
        EXPECT_TRUE(geometry.contains("X=94\nY=48\nWIDTH=1092\nHEIGHT=704"))
            << geometry.toStdString();
    }
    // The close button's middle, on screen.
    RunTool("xdotool", {"mousemove", QString::number(94 + 1014 + 14), QString::number(48 + 46 + 14),
                        "sleep", "0.3", "click", "1"});
    ASSERT_TRUE(process.waitForFinished(10000));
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

}  // namespace
}  // namespace tavrune
