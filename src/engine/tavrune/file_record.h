#pragma once
// A file of the manifest and the ordering of the manifest's entries.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace tavrune {

using Md5Digest = std::array<std::uint8_t, 16>;

struct File {
    bool critical = false;   // verified by digest on every check, and before the others
    bool once = false;       // fetched only when missing; an existing file is left alone
    std::u16string path;     // relative, backslash-separated, as the manifest gives it
    Md5Digest hash{};        // MD5 of the content on disk
    std::int64_t size = 0;   // bytes of the compressed stream; 0: nothing to fetch
    std::uint64_t timestamp = 0;  // 64 bits compared as an IEEE-754 double

    File() = default;
    // From manifest values; decodes the hash text leniently (its first 32 characters).
    File(bool critical, bool once, std::u16string path, std::string_view hashText,
         std::int64_t size, std::uint64_t timestamp);

    double TimestampValue() const;
    // The terminator entry that ends a download list: empty path and size 0.
    bool IsTerminator() const { return path.empty() && size == 0; }
};

// The 64 bits of a timestamp as the double they hold, and back.
double TimestampToDouble(std::uint64_t bits);
std::uint64_t DoubleToTimestamp(double value);

// Strict decoding: exactly 32 hexadecimal digits, either case. Raises InvalidHashError.
void ParseHash(std::string_view text, Md5Digest& hash);
// Lenient decoding: the first 32 characters; anything after them is ignored.
void ParseHashLenient(std::string_view text, Md5Digest& hash);
std::string HashToHex(const Md5Digest& hash);

// Reads the hexadecimal digits of a timestamp attribute into its 64 bits. Raises
// ConversionError "'0x<text>' is not a valid integer value" when it is empty, holds any
// other character or does not fit in 64 bits.
std::uint64_t ParseTimestamp(std::string_view text);

// Orders paths case-insensitively under the user's collation (LC_ALL, LC_COLLATE or LANG);
// paths that compare equal are the same entry.
struct FileLess {
    bool operator()(const File& a, const File& b) const;
};

using FileSet = std::set<File, FileLess>;

// Compares two paths as FileLess does: negative, zero or positive.
int ComparePaths(std::u16string_view a, std::u16string_view b);

// The collation key of a path: comparing two keys bytewise gives ComparePaths' result.
std::string PathSortKey(std::u16string_view path);

}  // namespace tavrune
