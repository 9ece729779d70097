/*
 * Builds and reads the image pack. BuildPack lays complete PNG files back to back and appends one
 * little-endian index record per image. It then takes the SHA-1 of that plain payload, XORs the
 * payload with it and appends the digest as the trailer. ParsePack reverses this: it XORs the
 * payload with the trailer, recomputes the digest to verify it, then walks the index backwards
 * from the end. ApplyPackPattern serves both directions, because XOR with the same pattern undoes
 * itself.
 */
#include "tavrune/pack/pack_format.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string>

namespace tavrune {

namespace {

// IsCompletePng compares only the first 8 and the last 12 bytes; nothing between them is checked.
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Length 0, type IEND, CRC of "IEND".
constexpr std::array<std::uint8_t, 12> kPngEnd = {0,   0,   0,    0,    'I',  'E',
                                                  'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// Appends the four bytes lowest first, so 0x01020304 becomes 04 03 02 01, the order GetInt32 reads
// back.
void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
}

std::int32_t GetInt32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                                     (std::uint32_t{bytes[2]} << 16) |
                                     (std::uint32_t{bytes[3]} << 24));
}

}  // namespace

// EVP_Digest reports success as 1 and writes the digest length; any other result, or a length
// other than 20, becomes PackError so callers see one error type.
Sha1Digest ComputeSha1(std::span<const std::uint8_t> bytes) {
    Sha1Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != digest.size()) {
        throw PackError("SHA-1 is not available");
    }
    return digest;
}

void ApplyPackPattern(std::span<std::uint8_t> payload, const Sha1Digest& pattern) {
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] ^= pattern[i % pattern.size()];
    }
}

// The length test comes first so neither std::equal reads outside the buffer: anything under 20
// bytes is refused before either comparison.
bool IsCompletePng(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kPngSignature.size() + kPngEnd.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()) &&
           std::equal(kPngEnd.begin(), kPngEnd.end(), bytes.end() - kPngEnd.size());
}

std::vector<std::uint8_t> BuildPack(std::span<const PackImage> images) {
    if (images.empty()) {
        throw PackError("a pack needs at least one image");
    }
    std::vector<std::uint8_t> payload;
    std::vector<TEntry> index;
    for (const auto& image : images) {
        if (!IsCompletePng(image.png)) {
            throw PackError("image " + std::to_string(image.id) + " is not a complete PNG file");
        }
        // Keeps the image bytes below 0x7FFFFFFF minus 12 bytes per image and 12 more, so every
        // Offset fits an int32: with two images they may total at most 0x7FFFFFFF - 36 bytes.
        if (payload.size() + image.png.size() > 0x7FFFFFFF - kPackEntrySize * (images.size() + 1)) {
            throw PackError("the images are too large for one pack");
        }
        index.push_back({image.id, 0, static_cast<std::int32_t>(payload.size())});
        payload.insert(payload.end(), image.png.begin(), image.png.end());
    }
    for (const auto& entry : index) {  // the offset-0 record comes first
        PutInt32(payload, entry.Id);
        PutInt32(payload, entry.Reserved);
        PutInt32(payload, entry.Offset);
    }
    // The digest covers the plain payload, index included, and is only then used to scramble it;
    // ParsePack checks its unscrambled copy against it in the same order.
    const Sha1Digest digest = ComputeSha1(payload);
    ApplyPackPattern(payload, digest);
    payload.insert(payload.end(), digest.begin(), digest.end());
    return payload;
}

ParsedPack ParsePack(std::span<const std::uint8_t> pack) {
    if (pack.size() < kPackMinimumSize) {
        throw PackError("the image pack is too short (" + std::to_string(pack.size()) + " bytes)");
    }
    ParsedPack parsed;
    const std::size_t payloadSize = pack.size() - kPackTrailerSize;
    parsed.payload.assign(pack.begin(), pack.begin() + static_cast<std::ptrdiff_t>(payloadSize));
    Sha1Digest trailer{};
    std::copy(pack.end() - kPackTrailerSize, pack.end(), trailer.begin());
    ApplyPackPattern(parsed.payload, trailer);
    if (ComputeSha1(parsed.payload) != trailer) {
        throw PackError("the image pack is damaged (its SHA-1 digest does not match)");
    }

    // Walk the index backwards from the payload's end up to the record of the first image.
    // Each step moves 12 bytes towards the start, so the walk ends within the payload.
    std::size_t position = payloadSize - kPackEntrySize;
    while (true) {
        const std::uint8_t* record = parsed.payload.data() + position;
        const TEntry entry{GetInt32(record), GetInt32(record + 4), GetInt32(record + 8)};
        parsed.entries.push_back(entry);
        if (entry.Offset == 0) {
            break;
        }
        // In a 40-byte pack the walk starts at position 8; if that record's Offset is not 0, 8 <
        // 12 ends the walk here instead of stepping before the payload.
        if (position < kPackEntrySize) {
            throw PackError("the image pack's index has no record for offset 0");
        }
        position -= kPackEntrySize;
    }
    const std::size_t indexStart = position;  // images end where the index begins
    for (const auto& entry : parsed.entries) {
        // A record with Offset 0 found at position 0 leaves no image bytes, so its own Offset
        // fails this test.
        if (entry.Offset < 0 || static_cast<std::size_t>(entry.Offset) >= indexStart) {
            throw PackError("the image pack's index names offset " + std::to_string(entry.Offset) +
                            " outside its images");
        }
    }
    return parsed;
}

}  // namespace tavrune
