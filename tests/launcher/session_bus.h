// A D-Bus bus of the test's own (dbus-daemon) and a recorder of the launcher-entry signals
// sent on it.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QVariantMap>
#include <vector>

namespace tavrune {

// Starts a dbus-daemon child that runs for the object's lifetime; the address it prints is how
// recorders and senders reach that bus.
class PrivateBus {
  public:
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        // Only the first line of output is read, which is the address. If the daemon fails to
        // start or print within five seconds each, Address() stays empty, and callers check for
        // that.
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        // Killing the child and then waiting reaps it before the QProcess goes away.
        daemon_.kill();
        daemon_.waitForFinished();
    }
    const QString& Address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

class LauncherEntryRecorder : public QObject {
    Q_OBJECT

  public:
    struct Update {
        QString appUri;
        double progress;
        bool visible;
    };

    // Listens on the bus at `address`; false when it cannot.
    bool Listen(const QString& address) {
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("launcher-entry-recorder")));
        // With an empty service and path, the match takes the Update signal from any sender and
        // object; only the interface and member name filter it.
        return bus_->isConnected() &&
               bus_->connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                             this, SLOT(Record(QString, QVariantMap)));
    }
    ~LauncherEntryRecorder() override {
        bus_.reset();
        // The connection stays registered under its name until it is disconnected, and Qt hands an
        // existing connection back to a later connectToBus with the same name. So it is dropped
        // here, after the object that uses it.
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher-entry-recorder"));
    }

    // Waits (serving events) until `count` updates have arrived.
    const std::vector<Update>& WaitFor(std::size_t count) {
        QElapsedTimer timer;
        timer.start();
        // Gives up after five seconds and returns what has arrived, so callers must check the
        // size.
        while (updates_.size() < count && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return updates_;
    }

  public slots:
    void Record(const QString& appUri, const QVariantMap& properties) {
        // A missing key yields 0.0 and false.
        updates_.push_back({appUri, properties.value("progress").toDouble(),
                            properties.value("progress-visible").toBool()});
    }

  private:
    std::unique_ptr<QDBusConnection> bus_;
    std::vector<Update> updates_;
};

}  // namespace tavrune
