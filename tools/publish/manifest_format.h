#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

// One file of the manifest as the publisher writes it.
struct ManifestEntry {
    bool critical = false;
    bool once = false;
    std::string path;                        // UTF-8, "\" between folder names
    std::int64_t size = 0;                   // bytes of the file's bzip2 stream
    std::string hash;                        // MD5 of the content, 32 lower-case hex digits
    std::optional<std::uint64_t> timestamp;  // the 64 bits of an IEEE double (seconds)
};

// The launcher's own executable, the optional first element.
struct SelfEntry {
    std::string path;
    std::int64_t size = 0;
    std::string hash;
};

struct Manifest {
    std::optional<SelfEntry> self;
    std::vector<ManifestEntry> entries;
};

class ManifestReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The manifest's bytes: an XML declaration, the root element <files>, the self element
// first when present, then one entry per line in the given order.
std::string WriteManifest(const Manifest& manifest);

// Reads a manifest written by WriteManifest (or by hand in the same format). Throws
// ManifestReadError with a readable reason.
Manifest ReadManifest(std::string_view xml);

// Timestamps are seconds since 1970-01-01 UTC as an IEEE-754 double; the manifest carries
// the double's 64 bits as 16 hexadecimal digits.
std::uint64_t TimestampBits(double seconds);
double TimestampSeconds(std::uint64_t bits);
std::string FormatTimestamp(std::uint64_t bits);
std::optional<std::uint64_t> ParseTimestampHex(std::string_view hex);

}  // namespace tavrune
