// Progress on the launcher's taskbar or dock entry: the desktop's launcher-entry protocol
// (com.canonical.Unity.LauncherEntry), which KDE Plasma, GNOME docks and others show.
#pragma once

#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <cstdint>
#include <memory>

namespace tavrune {

class TaskbarProgress {
  public:
    // The desktop file that the entry belongs to; the application should name the same file
    // (QGuiApplication::setDesktopFileName("tavrune-launcher")).
    static constexpr const char* kAppUri = "application://tavrune-launcher.desktop";
    static constexpr const char* kObjectPath = "/net/varo/tavrune/LauncherEntry";
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

    // On the session bus; null when there is none (then no taskbar progress is shown).
    static std::unique_ptr<TaskbarProgress> Create();
    // On the bus at `address` (a private bus, for tests); null when it cannot be reached.
    static std::unique_ptr<TaskbarProgress> CreateOnBus(const QString& address);

    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // Shows `position` out of `maximum` (clamped to 0..1; 0 when maximum is not positive)
    // and makes the progress visible, as a progress value does on a Windows taskbar.
    void SetProgressValue(std::int64_t position, std::int64_t maximum);
    // No progress: the entry shows none.
    void SetStateNoProgress();
    // Normal: the entry shows the last progress value.
    void SetStateNormal();

  private:
    TaskbarProgress(QDBusConnection connection, QString privateName);
    void Send(bool visible);

    QDBusConnection connection_;
    QString privateName_;  // of a connection we opened ourselves; empty for the session bus
    double progress_ = 0.0;
};

}  // namespace tavrune
