/*
 * Parses "id<TAB>text" lines into a StringTable keyed by id. LanguageBlock reads runs of
 * consecutive ids, and the built-in table, linked in as raw bytes, is parsed on first use.
 */
#include "tavrune/string_table.h"

#include <charconv>

#include "tavrune/errors.h"

// Provided by the tavrune_strings library (resources/strings).
extern const unsigned char tavrune_string_table[];
extern const std::size_t tavrune_string_table_size;

namespace tavrune {
namespace {

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out.push_back(text[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

StringTable ParseStringTable(std::string_view source) {
    StringTable table;
    int lineNumber = 0;
    while (!source.empty()) {
        const auto end = source.find('\n');
        std::string_view line = source.substr(0, end);
        source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto tab = line.find('\t');
        int id = 0;
        // The id must run right up to the tab: "12<TAB>Text" parses, while "12 <TAB>Text" throws.
        const auto [idEnd, error] = std::from_chars(line.data(), line.data() + line.size(), id);
        if (tab == std::string_view::npos || error != std::errc{} || idEnd != line.data() + tab ||
            id < 0 || id > 0xFFFF) {
            throw EngineError("String table: line " + std::to_string(lineNumber) +
                              " is not \"id<TAB>text\"");
        }
        // A repeated id keeps its last line's text.
        table[id] = Unescape(line.substr(tab + 1));
    }
    return table;
}

// Stops at a missing or empty id: with 100 and 101 set and 102 absent, base 100 gives two strings.
std::vector<std::string> LanguageBlock(const StringTable& table, int base) {
    std::vector<std::string> block;
    for (int id = base;; ++id) {
        const auto found = table.find(id);
        if (found == table.end() || found->second.empty()) break;
        block.push_back(found->second);
    }
    return block;
}

// Parsed on the first call; if parsing throws, the next call tries again.
const StringTable& BuiltInStringTable() {
    static const StringTable table = ParseStringTable(std::string_view(
        reinterpret_cast<const char*>(tavrune_string_table), tavrune_string_table_size));
    return table;
}

}  // namespace tavrune
