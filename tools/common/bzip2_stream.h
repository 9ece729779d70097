#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrune {

// One bzip2 stream holding `data` (buffer-to-buffer compression). Throws std::runtime_error
// when libbz2 refuses, which only exhausted memory can cause.
std::string CompressBuffer(std::string_view data, int block_size_100k = 9);

enum class DecompressStatus {
    kOk,
    kNotBzip2,   // the data does not begin with a bzip2 stream
    kCorrupt,    // a damaged stream, or bytes after its end
    kTruncated,  // the data ends inside the stream
    kTooLarge,   // the content would exceed the given limit
};

// Decompresses exactly one bzip2 stream into `out`, giving up as soon as the content would
// grow beyond `max_out` bytes (so a small hostile input cannot exhaust memory).
DecompressStatus DecompressBounded(std::string_view in, std::size_t max_out, std::string& out);

}  // namespace tavrune
