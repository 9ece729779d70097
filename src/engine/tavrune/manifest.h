#pragma once
// Reading the server's manifest, files.xml.

#include <string>
#include <string_view>

#include "tavrune/file_record.h"

namespace tavrune {

class UiSink;

// Reads a manifest into `files` (ordered by FileLess; the first of equal paths wins) and
// `self`, the launcher's own entry (a default File when the manifest has none).
// Returns false after a "Error in XML file!" message when the manifest is rejected; raises
// InvalidHashError or ConversionError for a bad hash or timestamp (the entries read so far
// stay in `files`).
bool ParseManifest(std::string_view manifest, FileSet& files, File& self, UiSink& sink);

// The manifest text as it is handed to the XML parser: every line (ended by CR LF, LF or
// CR) followed by a single LF; a leading UTF-8 byte-order mark is dropped.
std::string JoinManifestLines(std::string_view manifest);

}  // namespace tavrune
