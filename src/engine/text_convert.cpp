/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, with U+FFFD standing in for
 * each malformed byte or lone surrogate, so the plain conversions never fail. Utf8ToWide and
 * WideToUtf8 convert first, then warn through the sink when the result reaches kMaxConvertedLength
 * units and shorten a longer result to that limit without splitting a character. ToFileSystemPath
 * turns a manifest path written with backslashes into a filesystem path.
 */
#include "tavrune/text_convert.h"

#include "tavrune/ui_sink.h"

namespace tavrune {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `pos`; malformed input gives U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
    // Every return path advances pos by at least one byte, which keeps the callers' loops finite.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // The lead's payload bits start cp; min is the smallest code point that needs this length,
        // so overlong forms such as C0 80 (decoding to 0, below 0x80) are rejected further down.
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the input fails before any byte past the end is read.
    if (pos + length > s.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Values beyond U+10FFFF and UTF-16 surrogate values are rejected as well, since UTF-8 must
    // not carry them.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give D83D and its low ten
        // bits 0x200 give DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void WarnTooLong(UiSink& sink, std::string shownInput) {
    sink.ShowMessage(UiText::Literal("Too long: \"" + std::move(shownInput) + "\""),
                     UiText::Literal("Warning"), MessageIcon::Warning);
}

}  // namespace

std::u16string FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        AppendUtf16(out, DecodeUtf8(utf8, pos));
    }
    return out;
}

std::string ToUtf8(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        if (DecodeUtf8(bytes, pos) == kReplacement) {
            // U+FFFD written out in UTF-8 is valid; a decoding failure consumed one byte.
            if (pos - start != 3) return false;
        }
    }
    return true;
}

std::u16string Utf8ToWide(std::string_view utf8, UiSink& sink) {
    std::u16string wide = FromUtf8(utf8);
    // The warning appears at exactly the limit too, but only a longer result is shortened.
    if (wide.size() >= kMaxConvertedLength) {
        // The input is shown as it is: its bytes read as 8-bit text (UTF-8 here).
        WarnTooLong(sink, std::string(utf8));
        if (wide.size() > kMaxConvertedLength) {
            std::size_t cut = kMaxConvertedLength;
            if (wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;  // keep pairs whole
            wide.resize(cut);
        }
    }
    return wide;
}

std::string WideToUtf8(std::u16string_view wide, UiSink& sink) {
    std::string utf8 = ToUtf8(wide);
    if (utf8.size() >= kMaxConvertedLength) {
        WarnTooLong(sink, utf8);
        if (utf8.size() > kMaxConvertedLength) {
            // cut indexes the first byte to drop; stepping back while that byte is a continuation
            // byte leaves the string ending after a whole character.
            std::size_t cut = kMaxConvertedLength;
            // Step back over continuation bytes so that no character is cut in two.
            while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
            utf8.resize(cut);
        }
    }
    return utf8;
}

std::filesystem::path ToFileSystemPath(std::u16string_view manifestPath) {
    std::string utf8 = ToUtf8(manifestPath);
    // Only the separator changes; the rest reaches the path as UTF-8 bytes.
    for (char& c : utf8) {
        if (c == '\\') c = '/';
    }
    return std::filesystem::path(utf8);
}

}  // namespace tavrune

