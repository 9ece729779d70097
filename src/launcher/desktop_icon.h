// The launcher's shortcut on the user's desktop.
#pragma once

#include <string>

namespace tavrune {

// Writes the desktop launcher file `linkName` for `target`, started in `workingDir`, with
// `description` as its comment. Nothing is created when `linkName` is empty.
void CreateDesktopIcon(const std::u16string& target, const std::u16string& linkName,
                       const std::u16string& workingDir, const std::u16string& description);

}  // namespace tavrune
