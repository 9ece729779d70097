/*
 * Reports download progress on the launcher's desktop entry by emitting the Unity LauncherEntry
 * Update signal on the D-Bus session bus. Each call sends one signal that carries the entry's URI
 * and a map with progress and progress-visible. The factory gives no reporter when the session bus
 * is unreachable.
 */
#include "taskbar_progress.h"

#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>

namespace tavrune {

LauncherEntryProgress::LauncherEntryProgress(QDBusConnection bus, QString appUri)
    : bus_(std::move(bus)), appUri_(std::move(appUri)) {}

void LauncherEntryProgress::SetProgress(std::int64_t position, std::int64_t maximum) {
    // A maximum of 0 or less shows 0. For example, 30 of 120 gives 0.25, and 150 of 100 is clamped
    // to 1.
    const double fraction =
        maximum > 0 ? static_cast<double>(position) / static_cast<double>(maximum) : 0.0;
    Send(std::clamp(fraction, 0.0, 1.0), true);
}

void LauncherEntryProgress::SetNoProgress() { Send(0.0, false); }

void LauncherEntryProgress::Send(double progress, bool visible) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/tavrune/launcher"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), progress},
                                 {QStringLiteral("progress-visible"), visible}};
    signal << appUri_ << properties;
    bus_.send(signal);
}

std::unique_ptr<TaskbarProgress> CreateTaskbarProgress() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    return std::make_unique<LauncherEntryProgress>(bus);
}

}  // namespace tavrune
