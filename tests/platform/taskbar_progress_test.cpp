/*
 * Checks TaskbarProgress, which sends launcher-entry Update signals over D-Bus carrying the
 * application URI, a progress fraction and a visibility flag. Each test starts its own dbus-daemon
 * through PrivateBus. UpdateListener receives the signals on a second connection, and ExpectUpdate
 * checks their URI, their property types and their values. The sequence test shows the mapping:
 * value over maximum, held between 0 and 1, with 0 when the maximum is 0. State changes switch
 * only the visibility and keep the last fraction. The session-bus tests change environment
 * variables before Create and use a guard because the session bus is looked up once per process.
 */
#include "tavrune/platform/taskbar_progress.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include "loopback_server.h"
#include "test_helpers.h"

// The process environment is passed to posix_spawn, so the daemon inherits the test's variables.
extern char** environ;

namespace tavrune {
namespace {

namespace fs = std::filesystem;

// A private session bus: dbus-daemon listening on a socket in a temporary folder, ended
// with the object.
class PrivateBus {
  public:
    // If posix_spawn fails, pid_ becomes 0 and Running reports false. Otherwise the constructor
    // waits up to 10 s for the socket file, which appears once the daemon is listening.
    PrivateBus() {
        const fs::path socket = temp_.Path() / "bus";
        address_ = "unix:path=" + socket.string();
        std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--session", "--nofork",
                                         "--nopidfile", "--address=" + address_};
        std::vector<char*> argv;
        // argv points into the strings held by args, so args must stay alive until posix_spawn
        // returns. It does, because both live in this constructor.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
        if (pid_ != 0) test::WaitForFile(socket, 10000);
    }
    // SIGTERM stops the daemon and waitpid reaps it so no zombie is left. temp_ is destroyed after
    // this body runs, so its folder and socket are removed last.
    ~PrivateBus() {
        if (pid_ == 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Both checks are needed: the spawn must have succeeded and the socket must exist.
    bool Running() const { return pid_ != 0 && fs::exists(temp_.Path() / "bus"); }
    QString Address() const { return QString::fromStdString(address_); }

  private:
    test::TempDir temp_;
    std::string address_;
    pid_t pid_ = 0;
};

struct Update {
    QString appUri;
    QVariantMap properties;
};

// Listens on its own connection for the launcher-entry signal.
class UpdateListener : public QObject {
    Q_OBJECT
  public:
    // The connection is named "listener", and the destructor closes it by that name, so only one
    // listener can exist at a time. Empty service and path strings match Update signals from any
    // sender and object.
    explicit UpdateListener(const QString& address)
        : connection_(QDBusConnection::connectToBus(address, QStringLiteral("listener"))) {
        connected_ = connection_.connect(
            QString(), QString(), QString::fromLatin1(TaskbarProgress::kInterface),
            QStringLiteral("Update"), this, SLOT(OnUpdate(QString, QVariantMap)));
    }
    ~UpdateListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }

    bool Connected() const { return connected_; }
    // Waits (bounded) until `count` signals have come.
    const std::vector<Update>& WaitFor(std::size_t count) {
        // Processing Qt events lets the queued D-Bus messages reach OnUpdate. After 10 s WaitFor
        // returns whatever has arrived, so the caller's size assertion fails instead of hanging.
        QDeadlineTimer deadline(10000);
        while (received_.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return received_;
    }

  public slots:
    void OnUpdate(const QString& appUri, const QVariantMap& properties) {
        received_.push_back({appUri, properties});
    }

  private:
    QDBusConnection connection_;
    bool connected_ = false;
    std::vector<Update> received_;
};

void ExpectUpdate(const Update& update, double progress, bool visible) {
    EXPECT_EQ(update.appUri, "application://tavrune-launcher.desktop");
    // The types are checked exactly, so a progress value sent as an integer or a string would fail
    // even if it converted to the same number.
    EXPECT_EQ(update.properties.value("progress").metaType().id(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(update.properties.value("progress").toDouble(), progress);
    EXPECT_EQ(update.properties.value("progress-visible").metaType().id(), QMetaType::Bool);
    EXPECT_EQ(update.properties.value("progress-visible").toBool(), visible);
}

TEST(TaskbarProgress, SendsTheLauncherEntryUpdates) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Running());
    UpdateListener listener(bus.Address());
    ASSERT_TRUE(listener.Connected());
    auto taskbar = TaskbarProgress::CreateOnBus(bus.Address());
    ASSERT_NE(taskbar, nullptr);

    // The expected results trace as follows. NoProgress gives 0 hidden. Normal gives 0 visible.
    // 25/100 gives 0.25. 3/0 gives 0. 150/100 is held at 1.0. The final NoProgress keeps 1.0 but
    // hides it.
    taskbar->SetStateNoProgress();
    taskbar->SetStateNormal();
    taskbar->SetProgressValue(25, 100);
    taskbar->SetProgressValue(3, 0);  // no maximum yet
    taskbar->SetProgressValue(150, 100);
    taskbar->SetStateNoProgress();

    const auto& updates = listener.WaitFor(6);
    ASSERT_EQ(updates.size(), 6u);
    ExpectUpdate(updates[0], 0.0, false);
    ExpectUpdate(updates[1], 0.0, true);
    ExpectUpdate(updates[2], 0.25, true);
    ExpectUpdate(updates[3], 0.0, true);
    ExpectUpdate(updates[4], 1.0, true);
    ExpectUpdate(updates[5], 1.0, false);
}

TEST(TaskbarProgress, AnUnreachableBusGivesNoTaskbar) {
    EXPECT_EQ(TaskbarProgress::CreateOnBus("unix:path=/nonexistent/tavrune-bus"), nullptr);
}

// The two tests below reach for the process's session bus, which is looked up once per
// process; ctest runs every test in a process of its own.
bool g_sessionBusUsed = false;

TEST(TaskbarProgress, UsesTheSessionBusOfTheEnvironment) {
    if (g_sessionBusUsed) GTEST_SKIP() << "session bus already looked up in this process";
    g_sessionBusUsed = true;
    PrivateBus bus;
    ASSERT_TRUE(bus.Running());
    // The variable is set before Create, so the one-time session bus lookup finds the private
    // daemon.
    test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().toStdString());
    UpdateListener listener(bus.Address());
    auto taskbar = TaskbarProgress::Create();
    ASSERT_NE(taskbar, nullptr);
    taskbar->SetProgressValue(1, 2);
    const auto& updates = listener.WaitFor(1);
    ASSERT_EQ(updates.size(), 1u);
    ExpectUpdate(updates[0], 0.5, true);
}

TEST(TaskbarProgress, NoSessionBusGivesNoTaskbar) {
    if (g_sessionBusUsed) GTEST_SKIP() << "session bus already looked up in this process";
    g_sessionBusUsed = true;
    // The runtime folder has no bus socket, so it offers no fallback route to a session bus.
    test::TempDir runtime;  // no "bus" socket in it
    test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavrune-bus");
    test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path().string());
    test::ScopedEnv display("DISPLAY", std::nullopt);  // no X11 autolaunch either
    EXPECT_EQ(TaskbarProgress::Create(), nullptr);
}

}  // namespace
}  // namespace tavrune

#include "taskbar_progress_test.moc"
