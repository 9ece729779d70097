// The fonts that the language blocks name, registered from the executable's resources for
// this process alone.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "tavrune/string_table.h"

namespace tavrune {

// The step that failed: "FindResource", "LoadResource" or "AddFontMemResourceEx".
using FontFailureHandler = std::function<void(const QString& step)>;

// Shows the "Failure" box captioned with the step's name, then ends the process with exit
// code 1.
void ReportFontFailureAndExit(const QString& step);

// The part of a font entry ("resource|face") before its first vertical bar; "" without a bar.
std::string FontResourceName(const std::string& entry);
// The part after the first vertical bar; the whole entry without a bar.
std::string FontFaceName(const std::string& entry);

// Registers the resource named by `resourceName` from memory. On a failure calls `onFailure`
// with the failed step and returns false.
bool LoadFontResource(const QString& resourceName, const FontFailureHandler& onFailure);

// For ids 0, 100, 200, ... up to the first empty one: registers the font resource that entry
// names. Stops at the first failure.
void RegisterEmbeddedFonts(const StringTable& table, const FontFailureHandler& onFailure);

}  // namespace tavrune
