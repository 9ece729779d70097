/*
 * Connects the window to the process-wide settings record, the executable's resources and the
 * image pack. SkinPack keeps its pictures either in a decoded pack or in a map given directly; the
 * fromImages flag picks which one GetImage reads, and each Load call sets that flag.
 */
#include "launcher_resources.h"

#include <QFile>
#include <stdexcept>

#include "tavrune/pack/pack_format.h"
#include "tavrune/pack/png_pack.h"
#include "tavrune/resources/launcher_resources.h"
#include "tavrune/settings/settings.h"

namespace tavrune {

bool LoadLauncherSettings() { return LoadSettings(); }

WindowSettings LauncherSettings() {
    return {AppSettings.NewsUrl, AppSettings.BaseUrl, AppSettings.ShortcutName,
            AppSettings.ClientExe, AppSettings.NoShortcut};
}

// A reference into AppSettings, so writes through it change the shared record directly.
double& LauncherLastTimestamp() { return AppSettings.LastTimestamp; }

std::filesystem::path LauncherExecutable() {
    std::error_code error;
    // The error_code overload does not throw; on failure it returns an empty path.
    return std::filesystem::read_symlink("/proc/self/exe", error);  // empty when unknown
}

void InitLauncherResourceFiles() { resources::InitLauncherResources(); }

QString FindRcDataResource(const QString& name) {
    if (name.isEmpty()) return {};
    const QString path = RcDataResourcePath(name);
    return QFile::exists(path) ? path : QString();
}

struct SkinPack::Contents {
    TPngPack pack;
    std::map<std::int32_t, QImage> images;
    bool fromImages = false;
};

SkinPack::SkinPack() : contents_(std::make_unique<Contents>()) {}
SkinPack::~SkinPack() = default;

void SkinPack::LoadFromResource() {
    resources::InitLauncherResources();
    // Dropping any given pictures and clearing the flag sends GetImage back to the pack.
    contents_->fromImages = false;
    contents_->images.clear();
    contents_->pack.LoadFromResource(QString::number(kImagePackResourceId));
}

void SkinPack::LoadFromImages(std::map<std::int32_t, QImage> images) {
    contents_->images = std::move(images);
    contents_->fromImages = true;
}

void SkinPack::GetImage(std::int32_t id, QImage& png) const {
    if (!contents_->fromImages) return contents_->pack.GetImage(id, png);
    const auto found = contents_->images.find(id);
    if (found == contents_->images.end()) throw PackError("No such image!");
    png = found->second;
}

}  // namespace tavrune
