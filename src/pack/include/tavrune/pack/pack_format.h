// The image pack format, known in this one place by the reader and the builder.
//
// A pack of N bytes is a scrambled payload of N - 20 bytes followed by a 20-byte trailer, the
// SHA-1 digest of the plain payload; payload byte i is XORed with trailer byte (i mod 20).
// The plain payload holds complete PNG files back to back (the first at offset 0) and then
// the index: 12-byte records (Id, Reserved, Offset; little-endian int32) ending exactly at
// the payload's end, the record with Offset 0 first and no other record with Offset 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tavrune {

struct TEntry {
    std::int32_t Id = 0;
    std::int32_t Reserved = 0;
    std::int32_t Offset = 0;
};

inline constexpr std::size_t kPackEntrySize = 12;
inline constexpr std::size_t kPackTrailerSize = 20;
inline constexpr std::size_t kPackMinimumSize = kPackTrailerSize + kPackEntrySize;

using Sha1Digest = std::array<std::uint8_t, kPackTrailerSize>;

// A pack that cannot be built or read; the text says why.
class PackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

Sha1Digest ComputeSha1(std::span<const std::uint8_t> bytes);

// XORs byte i with pattern byte (i mod 20): scrambles and unscrambles alike.
void ApplyPackPattern(std::span<std::uint8_t> payload, const Sha1Digest& pattern);

// One image for the builder: a complete PNG file.
struct PackImage {
    std::int32_t id = 0;
    std::vector<std::uint8_t> png;
};

// Builds a pack holding the images in the given order (a later image with the same id wins
// when read). Throws PackError when there is no image or one is not a complete PNG file.
std::vector<std::uint8_t> BuildPack(std::span<const PackImage> images);

// A verified pack: the plain payload and the index read backwards from the payload's end
// (so its first element is the index's last record).
struct ParsedPack {
    std::vector<std::uint8_t> payload;
    std::vector<TEntry> entries;
};

// Unscrambles, verifies and indexes a pack. Throws PackError when it is too short, its
// digest does not match, no index record has Offset 0, or an Offset lies outside the images.
ParsedPack ParsePack(std::span<const std::uint8_t> pack);

// True when `bytes` starts with the PNG signature and ends with an IEND chunk.
bool IsCompletePng(std::span<const std::uint8_t> bytes);

}  // namespace tavrune
