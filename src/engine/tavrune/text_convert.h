#pragma once
// Conversions between the UTF-8 of the manifest and server requests and the UTF-16 of the
// engine's paths.

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrune {

class UiSink;

// The longest text the limited conversions return: 4095 units (a 4096-unit buffer with its
// terminating zero).
inline constexpr std::size_t kMaxConvertedLength = 4095;

// UTF-8 to UTF-16, at most 4095 units. A result of 4095 units or more shows the "Too long: "
// warning through `sink` and comes back cut after 4095 units, never inside a surrogate pair.
std::u16string Utf8ToWide(std::string_view utf8, UiSink& sink);

// UTF-16 to UTF-8, at most 4095 bytes, with the same warning; never cut inside a character.
std::string WideToUtf8(std::u16string_view wide, UiSink& sink);

// Unlimited conversions without any message, for texts that are only shown or logged.
// Invalid sequences become U+FFFD.
std::u16string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::u16string_view wide);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// A manifest path ("data\maps\a.dat") as a path of the file system ("data/maps/a.dat").
std::filesystem::path ToFileSystemPath(std::u16string_view manifestPath);

}  // namespace tavrune
