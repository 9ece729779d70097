/*
 * Builds, locates and reads stored blocks inside executable images. MakeStoredBlock encodes the
 * strings with random filler and enciphers them with a fresh key from MakeKeyBlock, whose tail
 * carries the marker. It then lays the key and the enciphered part side by side. FindStoredBlocks
 * searches for the marker and steps back to the start of the key block, and ReadStoredBlockAt
 * deciphers the block found at a given offset.
 */
#include "tavrune/settings/stamp.h"

#include <algorithm>
#include <cstring>

namespace tavrune {

std::array<std::uint8_t, kMarkerSize> StoredBlockMarker() {
    // Kept masked so that the marker's plain bytes exist only inside stored blocks, never in
    // the tools that search for it.
    static constexpr std::array<std::uint8_t, kMarkerSize> kMasked = {
        0x0E, 0x3B, 0x2C, 0x28, 0x2F, 0x34, 0x3F, 0x75,
        0x29, 0x3F, 0x2E, 0x2E, 0x33, 0x34, 0x3D, 0x29};  // "Tavrune/settings" ^ 0x5A
    // Because the mask is volatile, the XOR cannot be folded at compile time, so the unmasked
    // marker is never emitted as a constant.
    volatile std::uint8_t mask = 0x5A;
    std::array<std::uint8_t, kMarkerSize> marker{};
    for (std::size_t i = 0; i < kMarkerSize; ++i) {
        marker[i] = kMasked[i] ^ mask;
    }
    return marker;
}

std::vector<std::size_t> FindStoredBlocks(std::span<const std::uint8_t> image) {
    const auto marker = StoredBlockMarker();
    std::vector<std::size_t> offsets;
    auto it = image.begin();
    while (true) {
        it = std::search(it, image.end(), marker.begin(), marker.end());
        if (it == image.end()) {
            break;
        }
        const auto markerPos = static_cast<std::size_t>(it - image.begin());
        // The marker lies 496 bytes into its block, so a hit at position p means a block starting
        // at p - 496. That block is kept only if p >= 496 and all 687 bytes fit. Example: a hit at
        // 1000 in a 2000-byte image gives offset 504, and 504 + 687 = 1191 <= 2000.
        if (markerPos >= kMarkerOffset &&
            markerPos - kMarkerOffset + kStoredBlockSize <= image.size()) {
            offsets.push_back(markerPos - kMarkerOffset);
        }
        // The search resumes one byte later, so occurrences that overlap are still found.
        ++it;
    }
    return offsets;
}

KeyBlock MakeKeyBlock() {
    KeyBlock key{};
    // Only the first 496 bytes are random; the marker fills the last 16.
    FillRandom(std::span(key).first(kMarkerOffset));
    const auto marker = StoredBlockMarker();
    std::copy(marker.begin(), marker.end(), key.begin() + kMarkerOffset);
    return key;
}

std::array<std::uint8_t, kStoredBlockSize> MakeStoredBlock(const StoredStrings& strings) {
    std::array<std::uint8_t, kSettingsBlockSize> filler{};
    FillRandom(filler);
    const SettingsBlock plain = EncodeSettingsBlock(strings, filler);
    const KeyBlock key = MakeKeyBlock();
    const SettingsBlock enciphered = ApplyKey(key, plain);
    std::array<std::uint8_t, kStoredBlockSize> stored{};
    std::copy(key.begin(), key.end(), stored.begin());
    std::copy(enciphered.begin(), enciphered.end(), stored.begin() + kKeyBlockSize);
    return stored;
}

StoredStrings ReadStoredBlockAt(std::span<const std::uint8_t> image, std::size_t offset) {
    // Checking offset first keeps image.size() - offset from wrapping around.
    if (offset > image.size() || image.size() - offset < kStoredBlockSize) {
        throw SettingsError("The stored settings block lies outside the file.");
    }
    KeyBlock key{};
    SettingsBlock enciphered{};
    std::memcpy(key.data(), image.data() + offset, kKeyBlockSize);
    std::memcpy(enciphered.data(), image.data() + offset + kKeyBlockSize, kSettingsBlockSize);
    return DecodeSettingsBlock(ApplyKey(key, enciphered));
}

}  // namespace tavrune
