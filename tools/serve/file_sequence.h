#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavrune/file_io.h"

namespace tavrune {

// Files sent back to back as one body, read piece by piece as the client takes them (never
// held whole in memory). Sizes are fixed when the reply starts; a file that changed size
// since then ends the transfer with an error rather than sending a corrupt sequence.
class FileSequence {
  public:
    struct Part {
        std::string path;  // real path inside the root
        std::uint64_t size = 0;
    };

    explicit FileSequence(std::vector<Part> parts);

    std::uint64_t total_size() const { return total_; }

    // Uses an already open descriptor for part `index` (its size taken from that
    // descriptor), so a file replaced after the lookup is still sent whole, as it was.
    void Adopt(std::size_t index, UniqueFd fd);

    // Reads up to `max` bytes of the body starting at `offset` into `buffer`; returns the
    // count, or -1 when a file cannot be read as announced.
    long Read(std::uint64_t offset, char* buffer, std::size_t max);

  private:
    bool Open(std::size_t index);

    std::vector<Part> parts_;
    std::vector<std::uint64_t> starts_;
    std::uint64_t total_ = 0;
    std::size_t open_index_ = static_cast<std::size_t>(-1);
    UniqueFd fd_;
};

}  // namespace tavrune
