#pragma once
// The launcher's string table: texts addressed by id, in blocks of consecutive ids, one
// block per interface language. Read without any GUI library, so that every front end
// shares it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

using StringTable = std::map<int, std::string>;

// Parses lines "id<TAB>text"; "\n" in a text is a line feed and "\\" a backslash; lines
// starting with "#" and empty lines are skipped. Raises EngineError on a malformed line.
StringTable ParseStringTable(std::string_view source);

// The block at `base`: the run of non-empty strings from id `base` on.
std::vector<std::string> LanguageBlock(const StringTable& table, int base);

// The table compiled into this program (resources/strings).
const StringTable& BuiltInStringTable();

}  // namespace tavrune
