/*
 * Checks and transforms relative paths for the publisher. A strict UTF-8 decoder underlies the
 * name check, the printable rendering and the UTF-16 length. PathRules keeps three lists of glob
 * patterns, with backslashes turned into slashes, and matches a path against them with fnmatch.
 * The rules come from the Add* calls or from a rules file read by LoadFile.
 */
#include "name_rules.h"

#include <fnmatch.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tavrune {

namespace {

// Decodes one UTF-8 sequence strictly (no overlong forms, no surrogates, at most U+10FFFF).
// Returns the code point and advances `pos`, or nullopt for invalid bytes.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& pos) {
    // Callers must keep pos below text.size(); only the continuation bytes are bounds-checked.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    char32_t cp;
    char32_t min;
    // The lead byte fixes the sequence length and the smallest code point that length may encode;
    // a stray continuation byte (0x80 to 0xBF) or a byte of 0xF8 or above has no branch and is
    // refused.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // The min test rejects overlong forms: C0 80 decodes to 0, below 0x80. Valid "é" (C3 A9) gives
    // 0x03 << 6 | 0x29 = 0xE9. A lead of F5 to F7 passes the mask but exceeds 0x10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += length;
    return cp;
}

std::string Normalised(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

bool Matches(const std::vector<std::string>& patterns, std::string_view path) {
    std::string full = Normalised(path);
    std::size_t slash = full.rfind('/');
    std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
    for (const auto& pattern : patterns) {
        // A pattern without "/" is tested against the last name only, so "*.exe" matches
        // "bin/game.exe" through "game.exe". With flags 0, "*" also crosses "/" and matches
        // leading dots.
        const std::string& subject = pattern.find('/') == std::string::npos ? base : full;
        if (::fnmatch(pattern.c_str(), subject.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The check runs over the whole relative path, so "/" between names is allowed; each character is
// tested once in order, and the first fault found is the one reported.
std::optional<std::string> FindNameProblem(std::string_view relative_path) {
    std::size_t pos = 0;
    std::size_t units = 0;
    while (pos < relative_path.size()) {
        auto cp = NextCodePoint(relative_path, pos);
        if (!cp) {
            return "the name is not valid UTF-8";
        }
        char32_t c = *cp;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            return "the name holds a control character";
        }
        if (c == '\\') {
            return "the name holds a backslash (the manifest's folder separator)";
        }
        if (c == '"') {
            return "the name holds a double quote";
        }
        if (c == '<') {
            return "the name holds a \"<\"";
        }
        if (c == '*') {
            return "the name holds a \"*\" (the separator of batched requests)";
        }
        if (c == 0xFFFE || c == 0xFFFF) {
            return "the name holds a character that XML does not allow";
        }
        // Code points from U+10000 need a surrogate pair in UTF-16 and count as two units.
        units += c >= 0x10000 ? 2 : 1;
    }
    if (units > kMaxPathUnits) {
        return "the path is " + std::to_string(units) + " UTF-16 units long (the launcher takes " +
               std::to_string(kMaxPathUnits) + ")";
    }
    // UTF-8 never uses fewer bytes than UTF-16 units, so when both limits are exceeded the units
    // message wins; this branch catches paths like many "é", two bytes but one unit each.
    if (relative_path.size() > kMaxPathUnits) {
        return "the path is " + std::to_string(relative_path.size()) +
               " bytes long in UTF-8 (the launcher takes " + std::to_string(kMaxPathUnits) + ")";
    }
    return std::nullopt;
}

std::string PrintableName(std::string_view name) {
    std::string out;
    std::size_t pos = 0;
    while (pos < name.size()) {
        std::size_t start = pos;
        auto cp = NextCodePoint(name, pos);
        // An invalid byte is escaped alone and decoding resumes at the next byte, while a control
        // character has all of its bytes escaped: a tab prints "\x09" and U+0085 prints
        // "\xC2\x85".
        if (!cp || *cp < 0x20 || *cp == 0x7F || (*cp >= 0x80 && *cp <= 0x9F)) {
            if (!cp) {
                pos = start + 1;
            }
            for (std::size_t i = start; i < pos; ++i) {
                char hex[5];
                std::snprintf(hex, sizeof(hex), "\\x%02X", static_cast<unsigned char>(name[i]));
                out += hex;
            }
        } else {
            out.append(name.substr(start, pos - start));
        }
    }
    return out;
}

// Case folding with ICU gives "README" and "readme" the same key, so names differing only in
// letter case can be compared as equal.
std::string CaseFoldKey(std::string_view utf8) {
    std::string key;
    icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
        .foldCase()
        .toUTF8String(key);
    return key;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t pos = 0;
    std::size_t units = 0;
    while (pos < utf8.size()) {
        auto cp = NextCodePoint(utf8, pos);
        // Unlike FindNameProblem, an invalid byte is not refused here but counted as one unit, and
        // the scan moves on by one byte.
        if (!cp) {
            ++pos;
            ++units;
            continue;
        }
        units += *cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

void PathRules::AddCritical(std::string pattern) { critical_.push_back(Normalised(pattern)); }
void PathRules::AddOnce(std::string pattern) { once_.push_back(Normalised(pattern)); }
void PathRules::AddExclude(std::string pattern) { exclude_.push_back(Normalised(pattern)); }

void PathRules::LoadFile(const std::string& file_name) {
    std::ifstream in(file_name);
    if (!in) {
        throw std::runtime_error("cannot read the rules file " + file_name);
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A "#" anywhere ends the line, so a glob from a rules file cannot contain "#".
        if (std::size_t hash = line.find('#'); hash != std::string::npos) {
            line.erase(hash);
        }
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) {
            continue;
        }
        std::size_t gap = line.find_first_of(" \t", first);
        std::size_t glob = gap == std::string::npos ? gap : line.find_first_not_of(" \t", gap);
        std::size_t last = line.find_last_not_of(" \t\r");
        if (glob == std::string::npos) {
            throw std::runtime_error(file_name + ":" + std::to_string(number) +
                                     ": expected \"critical GLOB\", \"once GLOB\" or "
                                     "\"exclude GLOB\"");
        }
        std::string kind = line.substr(first, gap - first);
        std::string pattern = line.substr(glob, last + 1 - glob);
        if (kind == "critical") {
            AddCritical(pattern);
        } else if (kind == "once") {
            AddOnce(pattern);
        } else if (kind == "exclude") {
            AddExclude(pattern);
        } else {
            throw std::runtime_error(file_name + ":" + std::to_string(number) +
                                     ": unknown rule \"" + kind +
                                     "\" (use critical, once or exclude)");
        }
    }
}

bool PathRules::IsCritical(std::string_view path) const { return Matches(critical_, path); }
bool PathRules::IsOnce(std::string_view path) const { return Matches(once_, path); }
// Walk calls this with folder paths too, so a matching folder is left out together with everything
// inside it.
bool PathRules::IsExcluded(std::string_view path) const { return Matches(exclude_, path); }

}  // namespace tavrune
