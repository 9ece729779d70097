// What the window takes from the settings, the image pack and the executable's resources:
// the one place where the window meets those libraries.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tavrune {

// The settings the window uses (a view of the process-wide settings record).
struct WindowSettings {
    std::u16string NewsUrl;
    std::u16string BaseUrl;
    std::u16string ShortcutName;
    std::u16string ClientExe;
    bool NoShortcut = false;
};

// Fills the process-wide settings from the executable's stored block and data.dat.
// False on any failure, without a message.
bool LoadLauncherSettings();
WindowSettings LauncherSettings();
// The timestamp of the last applied update, which the update engine updates in place.
double& LauncherLastTimestamp();
// The running executable; empty when it cannot be found.
std::filesystem::path LauncherExecutable();

// Makes the executable's embedded resources reachable through ":/" paths.
void InitLauncherResourceFiles();

// The Qt resource path of the executable's resource with this name (names are matched
// without regard to case); "" when there is no such resource.
QString FindRcDataResource(const QString& name);

// The window's copy of the embedded image pack.
class SkinPack {
  public:
    SkinPack();
    ~SkinPack();
    SkinPack(const SkinPack&) = delete;
    SkinPack& operator=(const SkinPack&) = delete;

    // The pack resource (id 1). A missing or damaged pack ends the process with exit code 1.
    void LoadFromResource();
    // Pictures given directly (tests); replaces what the pack holds.
    void LoadFromImages(std::map<std::int32_t, QImage> images);
    // Decodes image `id` into `png`; throws "No such image!" when the pack lacks it.
    void GetImage(std::int32_t id, QImage& png) const;

  private:
    struct Contents;
    std::unique_ptr<Contents> contents_;
};

}  // namespace tavrune
