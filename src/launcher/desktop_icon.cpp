#include "desktop_icon.h"

namespace tavrune {

void CreateDesktopIcon(const std::u16string& target, const std::u16string& linkName,
                       const std::u16string& workingDir, const std::u16string& description) {
    if (linkName.empty()) return;
    // The freedesktop launcher file is written by the desktop-shortcut work; the stored
    // settings never name a shortcut, so nothing is lost meanwhile.
}

}  // namespace tavrune
