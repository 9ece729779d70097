// The desktop entry's progress as a D-Bus launcher-entry signal, received on a session bus of
// the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QVariantMap>
#include <vector>

#include "taskbar_progress.h"

namespace tavrune {
namespace {

// Keeps each Update signal with its whole property map. Q_OBJECT in a source file is why the moc
// output is included at the end.
class UpdateRecorder : public QObject {
    Q_OBJECT

  public:
    struct Update {
        QString appUri;
        QVariantMap properties;
    };
    std::vector<Update> updates;

  public slots:
    void Record(const QString& appUri, const QVariantMap& properties) {
        updates.push_back({appUri, properties});
    }
};

class LauncherEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        // The daemon prints its address as its first line, so each test gets a fresh bus.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        // The named connections are dropped before the daemon dies, so the next test's
        // connectToBus with the same names does not get the old connections back.
        QDBusConnection::disconnectFromBus("sender");
        QDBusConnection::disconnectFromBus("receiver");
        daemon.kill();
        daemon.waitForFinished();
    }

    QProcess daemon;
    QString address;
};

TEST_F(LauncherEntry, ProgressAndNoProgressReachTheBus) {
    // The receiver and the sender are separate connections, so the signal passes through the
    // daemon.
    QDBusConnection receiver = QDBusConnection::connectToBus(address, "receiver");
    ASSERT_TRUE(receiver.isConnected());
    UpdateRecorder recorder;
    ASSERT_TRUE(receiver.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                 "Update", &recorder, SLOT(Record(QString, QVariantMap))));
    QDBusConnection sender = QDBusConnection::connectToBus(address, "sender");
    ASSERT_TRUE(sender.isConnected());

    LauncherEntryProgress progress(sender);
    progress.SetNoProgress();
    // 250 of 1000 is sent as progress 0.25, with the bar visible.
    progress.SetProgress(250, 1000);
    progress.SetProgress(5, 0);  // no maximum: nothing done yet
    QElapsedTimer timer;
    timer.start();
    // Signals arrive asynchronously, so events are served for up to five seconds until all three
    // are in.
    while (recorder.updates.size() < 3 && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(recorder.updates.size(), 3u);
    EXPECT_EQ(recorder.updates[0].appUri, kLauncherEntryUri);
    // The signals are recorded in the order of the calls.
    EXPECT_EQ(recorder.updates[0].properties.value("progress-visible").toBool(), false);
    EXPECT_EQ(recorder.updates[1].properties.value("progress-visible").toBool(), true);
    EXPECT_DOUBLE_EQ(recorder.updates[1].properties.value("progress").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(recorder.updates[2].properties.value("progress").toDouble(), 0.0);
}

}  // namespace
}  // namespace tavrune

#include "taskbar_test.moc"
