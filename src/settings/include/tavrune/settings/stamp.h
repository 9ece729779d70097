// Finding and rewriting the stored settings block inside a built executable. Used by the
// build-time generator and the stamping tool only: the launcher itself never needs the
// marker, so its bytes appear in a launcher exactly once, inside the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tavrune/settings/stored_block.h"

namespace tavrune {

// The 16 bytes at the end of every key block.
std::array<std::uint8_t, kMarkerSize> StoredBlockMarker();

// Start offsets (of the key block) of every complete stored block found in `image`.
std::vector<std::size_t> FindStoredBlocks(std::span<const std::uint8_t> image);

// A fresh key block: random bytes with the marker at its end.
KeyBlock MakeKeyBlock();

// A complete stored block (key block + enciphered settings block) for the three strings,
// with a fresh key and random filler. Throws SettingsError when the strings do not fit.
std::array<std::uint8_t, kStoredBlockSize> MakeStoredBlock(const StoredStrings& strings);

// Deciphers and decodes the stored block that starts at `image[offset]`.
StoredStrings ReadStoredBlockAt(std::span<const std::uint8_t> image, std::size_t offset);

}  // namespace tavrune
