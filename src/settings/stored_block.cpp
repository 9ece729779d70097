/*
 * Implements the block format. ApplyKey XORs a block with the key, ReadBlockString and
 * DecodeSettingsBlock read length-prefixed UTF-16 strings, and EncodeSettingsBlock writes them
 * after checking size and well-formedness. The UTF-8 to UTF-16 converter rejects overlong,
 * out-of-range and surrogate encodings instead of replacing them. Utf16ToUtf8 refuses lone
 * surrogates before handing the text to ToUtf8, and FillRandom draws each byte from
 * std::random_device.
 */
#include "tavrune/settings/stored_block.h"

#include <random>

#include "tavrune/text_convert.h"

namespace tavrune {

SettingsBlock ApplyKey(const KeyBlock& key, const SettingsBlock& block) {
    SettingsBlock out{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        // A block is 175 bytes and the key 512, so i % 512 equals i and only key bytes 0..174 are
        // used.
        out[i] = block[i] ^ key[i % key.size()];
    }
    return out;
}

std::u16string ReadBlockString(BlockCursor& cursor) {
    if (cursor.Remaining() < 2) {
        throw SettingsError("The stored settings block is damaged: a string runs past its end.");
    }
    const auto& block = cursor.block_;
    std::size_t pos = cursor.position_;
    // The count is little-endian: bytes 0x05 0x00 mean 5 units.
    const std::size_t count = block[pos] | (std::size_t{block[pos + 1]} << 8);
    pos += 2;
    // Comparing with half the remaining bytes avoids computing count * 2. Example: at position 0
    // of a 175-byte block, pos becomes 2 and 173 bytes remain, which allows at most 86 units.
    if (count > (block.size() - pos) / 2) {
        throw SettingsError("The stored settings block is damaged: a string runs past its end.");
    }
    std::u16string text(count, u'\0');
    for (std::size_t i = 0; i < count; ++i, pos += 2) {
        text[i] = static_cast<char16_t>(block[pos] | (block[pos + 1] << 8));
    }
    if (!IsWellFormedUtf16(text)) {
        throw SettingsError("The stored settings block is damaged: a string is not valid text.");
    }
    // The cursor advances only after every check has passed, so a failed read leaves its position
    // unchanged.
    cursor.position_ = pos;
    return text;
}

StoredStrings DecodeSettingsBlock(const SettingsBlock& plain) {
    BlockCursor cursor(plain);
    StoredStrings strings;
    strings.NewsUrl = ReadBlockString(cursor);
    strings.BaseUrl = ReadBlockString(cursor);
    strings.ClientExe = ReadBlockString(cursor);
    return strings;
}

std::size_t EncodedSize(const StoredStrings& strings) {
    // Example: strings of 20, 30 and 10 units take 6 + 2 * 60 = 126 bytes, which leaves 49 bytes
    // for filler.
    return 6 + 2 * (strings.NewsUrl.size() + strings.BaseUrl.size() + strings.ClientExe.size());
}

SettingsBlock EncodeSettingsBlock(const StoredStrings& strings,
                                  std::span<const std::uint8_t> filler) {
    for (const auto* text : {&strings.NewsUrl, &strings.BaseUrl, &strings.ClientExe}) {
        if (!IsWellFormedUtf16(*text)) {
            throw SettingsError("A setting is not valid text.");
        }
    }
    const std::size_t needed = EncodedSize(strings);
    // The largest total that fits is 84 units, since 6 + 2 * 84 = 174 <= 175. A total of 85 units
    // needs 176 bytes and throws.
    if (needed > kSettingsBlockSize) {
        throw SettingsError("The three settings take " + std::to_string(needed) +
                            " bytes, but the stored block holds only " +
                            std::to_string(kSettingsBlockSize) +
                            " (2 bytes per string plus 2 bytes per UTF-16 unit).");
    }
    SettingsBlock block{};
    std::size_t pos = 0;
    for (const auto* text : {&strings.NewsUrl, &strings.BaseUrl, &strings.ClientExe}) {
        // The size check above limits each string to 84 units, so its count always fits the two
        // bytes written here.
        block[pos++] = static_cast<std::uint8_t>(text->size() & 0xFF);
        block[pos++] = static_cast<std::uint8_t>(text->size() >> 8);
        for (char16_t unit : *text) {
            block[pos++] = static_cast<std::uint8_t>(unit & 0xFF);
            block[pos++] = static_cast<std::uint8_t>(unit >> 8);
        }
    }
    // When the filler is shorter than the tail it repeats from its start. Without any filler the
    // tail is zero.
    for (std::size_t i = 0; pos < block.size(); ++pos, ++i) {
        block[pos] = filler.empty() ? 0 : filler[i % filler.size()];
    }
    return block;
}

bool IsWellFormedUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate must be followed directly by a low surrogate, and the pair is consumed
        // together. A low surrogate found on its own fails.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        std::size_t length = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead, length = 1, minimum = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, length = 2, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, length = 3, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, length = 4, minimum = 0x10000;
        } else {
            throw SettingsError("The text is not valid UTF-8.");
        }
        if (i + length > text.size()) {
            throw SettingsError("The text is not valid UTF-8.");
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                throw SettingsError("The text is not valid UTF-8.");
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        // The minimum rejects overlong forms. Example: C0 80 decodes to 0, but a 2-byte form needs
        // at least 0x80, so it throws.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            throw SettingsError("The text is not valid UTF-8.");
        }
        if (cp >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600. 0xF600 >> 10 = 0x3D gives 0xD83D, and
            // 0xF600 & 0x3FF = 0x200 gives 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    if (!IsWellFormedUtf16(text)) {
        throw SettingsError("The text is not valid UTF-16.");
    }
    return ToUtf8(text);  // well-formed: converted without replacements
}

void FillRandom(std::span<std::uint8_t> out) {
    std::random_device source;
    for (auto& byte : out) {
        byte = static_cast<std::uint8_t>(source());
    }
}

}  // namespace tavrune
