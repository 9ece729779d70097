// Whole-file reads and all-or-nothing writes for the stamping tool.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace tavrune {

class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Permission bits of an existing file.
mode_t FileMode(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside `target`, gives it `mode` and renames it over
// `target`: readers see either the old file or the complete new one.
void ReplaceFileAtomically(const std::filesystem::path& target,
                           const std::vector<std::uint8_t>& bytes, mode_t mode);

}  // namespace tavrune
