// Stand-in used while the settings, image pack and launcher resources libraries are not part
// of the build: no settings load, and the pack holds only pictures given to it.
#include <QFile>
#include <stdexcept>

#include "launcher_resources.h"

namespace tavrune {
namespace {
double g_lastTimestamp = 0.0;
}

bool LoadLauncherSettings() { return false; }
WindowSettings LauncherSettings() { return {}; }
double& LauncherLastTimestamp() { return g_lastTimestamp; }
std::filesystem::path LauncherExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

void InitLauncherResourceFiles() {}

QString FindRcDataResource(const QString& name) {
    if (name.isEmpty()) return {};
    const QString path = QStringLiteral(":/rcdata/") + name.toUpper();
    return QFile::exists(path) ? path : QString();
}

struct SkinPack::Contents {
    std::map<std::int32_t, QImage> images;
};

SkinPack::SkinPack() : contents_(std::make_unique<Contents>()) {}
SkinPack::~SkinPack() = default;

void SkinPack::LoadFromResource() { std::_Exit(1); }

void SkinPack::LoadFromImages(std::map<std::int32_t, QImage> images) {
    contents_->images = std::move(images);
}

void SkinPack::GetImage(std::int32_t id, QImage& png) const {
    const auto found = contents_->images.find(id);
    if (found == contents_->images.end()) throw std::runtime_error("No such image!");
    png = found->second;
}

}  // namespace tavrune
