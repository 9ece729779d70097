/*
 * Sends the desktop launcher-entry "Update" D-Bus signal so that a dock or taskbar can show the
 * launcher's progress. Create uses the shared session bus, while CreateOnBus opens a privately
 * named connection that the destructor closes again. SetProgressValue stores a fraction in
 * progress_, and every setter then goes through Send. Send emits the stored fraction together with
 * a visibility flag, so SetStateNormal shows the last fraction again and SetStateNoProgress hides
 * it without resetting it.
 */
#include "tavrune/platform/taskbar_progress.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusMessage>
#include <algorithm>

namespace tavrune {

std::unique_ptr<TaskbarProgress> TaskbarProgress::Create() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    return std::unique_ptr<TaskbarProgress>(new TaskbarProgress(bus, QString()));
}

std::unique_ptr<TaskbarProgress> TaskbarProgress::CreateOnBus(const QString& address) {
    // A process-wide counter gives each private connection its own name, because Qt returns an
    // existing connection when a name is reused. The atomic increment keeps concurrent calls from
    // drawing the same number.
    static QAtomicInteger<int> serial;
    const QString name = QStringLiteral("tavrune-taskbar-%1").arg(serial.fetchAndAddRelaxed(1));
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        // A failed connectToBus still registers the name, so the name is released before null is
        // returned.
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    return std::unique_ptr<TaskbarProgress>(new TaskbarProgress(bus, name));
}

TaskbarProgress::TaskbarProgress(QDBusConnection connection, QString privateName)
    : connection_(std::move(connection)), privateName_(std::move(privateName)) {}

TaskbarProgress::~TaskbarProgress() {
    if (!privateName_.isEmpty()) QDBusConnection::disconnectFromBus(privateName_);
}

void TaskbarProgress::SetProgressValue(std::int64_t position, std::int64_t maximum) {
    // Example: position 30 of maximum 120 gives 0.25, and position 150 of 120 clamps to 1.0. A
    // maximum of 0 or less gives 0.0 and never divides.
    progress_ = maximum > 0 ? std::clamp(double(position) / double(maximum), 0.0, 1.0) : 0.0;
    Send(true);
}

void TaskbarProgress::SetStateNoProgress() { Send(false); }

void TaskbarProgress::SetStateNormal() { Send(true); }

void TaskbarProgress::Send(bool visible) {
    QDBusMessage update =
        QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                   QString::fromLatin1(kInterface), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), progress_);
    properties.insert(QStringLiteral("progress-visible"), visible);
    update << QString::fromLatin1(kAppUri) << properties;
    connection_.send(update);
}

}  // namespace tavrune
