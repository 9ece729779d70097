// Progress on the desktop's entry of the launcher (the taskbar button of the main window):
// the launcher-entry signal on the D-Bus session bus, which KDE Plasma and GNOME docks show.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <memory>

namespace tavrune {

class TaskbarProgress {
  public:
    virtual ~TaskbarProgress() = default;
    // Shows `position` out of `maximum`.
    virtual void SetProgress(std::int64_t position, std::int64_t maximum) = 0;
    virtual void SetNoProgress() = 0;
};

// The desktop file that names the launcher's entry.
inline const QString kLauncherEntryUri = QStringLiteral("application://tavrune-launcher.desktop");

// Sends com.canonical.Unity.LauncherEntry.Update signals on `bus`.
class LauncherEntryProgress : public TaskbarProgress {
  public:
    explicit LauncherEntryProgress(QDBusConnection bus, QString appUri = kLauncherEntryUri);
    void SetProgress(std::int64_t position, std::int64_t maximum) override;
    void SetNoProgress() override;

  private:
    void Send(double progress, bool visible);

    QDBusConnection bus_;
    QString appUri_;
};

// The taskbar progress of this session, or null when there is no session bus.
std::unique_ptr<TaskbarProgress> CreateTaskbarProgress();

}  // namespace tavrune
