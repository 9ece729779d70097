// The stored settings block: a 512-byte key block directly followed by a 175-byte enciphered
// block of three length-prefixed UTF-16 strings (news address, base address, client path).
// This header knows the layout; it is shared by the launcher's loader, the build-time
// generator of the default block and the stamping tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

inline constexpr std::size_t kKeyBlockSize = 512;
inline constexpr std::size_t kSettingsBlockSize = 175;
inline constexpr std::size_t kStoredBlockSize = kKeyBlockSize + kSettingsBlockSize;

// Deciphering uses key bytes 0..174 only, so the key block's tail is free to carry the marker
// by which tools find the block in a built executable.
inline constexpr std::size_t kMarkerSize = 16;
inline constexpr std::size_t kMarkerOffset = kKeyBlockSize - kMarkerSize;
static_assert(kMarkerOffset >= kSettingsBlockSize, "marker must not overlap the used key bytes");

using KeyBlock = std::array<std::uint8_t, kKeyBlockSize>;
using SettingsBlock = std::array<std::uint8_t, kSettingsBlockSize>;

// A block that cannot be read or written: runs past its end, invalid text, too long strings.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The three strings the block holds, in block order.
struct StoredStrings {
    std::u16string NewsUrl;
    std::u16string BaseUrl;
    std::u16string ClientExe;
};

// Byte i of the result is block[i] ^ key[i mod 512]; the same step enciphers and deciphers.
SettingsBlock ApplyKey(const KeyBlock& key, const SettingsBlock& block);

// A read position inside a deciphered block that never moves past the block's end.
class BlockCursor {
  public:
    explicit BlockCursor(std::span<const std::uint8_t> block) : block_(block) {}
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return block_.size() - position_; }

  private:
    friend std::u16string ReadBlockString(BlockCursor& cursor);
    std::span<const std::uint8_t> block_;
    std::size_t position_ = 0;
};

// Reads one string (16-bit little-endian count n, then n little-endian UTF-16 units) and moves
// the cursor past it. Throws SettingsError when the string runs past the block or is not
// well-formed UTF-16.
std::u16string ReadBlockString(BlockCursor& cursor);

// Reads the three strings of a deciphered block; whatever follows the third is ignored.
StoredStrings DecodeSettingsBlock(const SettingsBlock& plain);

// Lays the three strings out as a deciphered block; the unused tail is filled from `filler`.
// Throws SettingsError when they do not fit or are not well-formed UTF-16.
SettingsBlock EncodeSettingsBlock(const StoredStrings& strings,
                                  std::span<const std::uint8_t> filler);

// Bytes the three strings take in a block (2 + 2n each).
std::size_t EncodedSize(const StoredStrings& strings);

// Strict conversions (no replacement characters): throw SettingsError on malformed input.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
bool IsWellFormedUtf16(std::u16string_view text);

// Fills `out` from the system's random source.
void FillRandom(std::span<std::uint8_t> out);

}  // namespace tavrune
