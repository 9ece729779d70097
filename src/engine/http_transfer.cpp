/*
 * Helpers for the libcurl transfers and their progress display. TLS checks are turned off as the
 * options ask, a handle gets its URL and write callback, and a Content-Length header line becomes
 * a number. Byte counts and speeds become short MB or GB texts, all printed by Format into a
 * 128-byte stack buffer.
 */
#include "tavrune/http_transfer.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace tavrune {
namespace {

// A negative snprintf result yields an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[128];
    const int length = std::snprintf(buffer, sizeof(buffer), format, args...);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Tries each start offset and compares byte by byte after tolower. Bytes are cast to unsigned char
// because tolower accepts only unsigned char values or EOF.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t start = 0; start + word.size() <= text.size(); ++start) {
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) {
            same = std::tolower(static_cast<unsigned char>(text[start + i])) ==
                   std::tolower(static_cast<unsigned char>(word[i]));
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

// Only turns checks off; a false flag leaves the handle's existing libcurl setting as it was.
void SetTlsOptions(CURL* handle, const TlsOptions& tls) {
    if (tls.skipPeerVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    if (tls.skipHostVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
}

void SetupPackedTransfer(CURL* handle, void* user, CurlCallback onChunk, const TlsOptions& tls,
                         const std::string& url) {
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, user);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onChunk);
    SetTlsOptions(handle, tls);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
}

std::optional<std::int64_t> ParseContentLength(std::string_view headerLine) {
    // HTTP header names are case-insensitive, and HTTP/2 delivers them in lower case.
    if (!ContainsIgnoringCase(headerLine, "Content-Length:")) return std::nullopt;
    // The value starts after the first colon. from_chars stops at the first non-digit, so
    // "content-length: 1234\r\n" yields 1234 and the CR LF is ignored.
    std::string_view rest = headerLine.substr(headerLine.find(':') + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // from_chars rejects a leading plus sign, so it is dropped here.
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc{}) return std::nullopt;
    return value;
}

std::string FormatManifestSizeText(std::uint64_t received, std::int64_t totalMax) {
    return Format("%.1lf MB of %.1f MB", static_cast<double>(received) * 0.000001,
                  static_cast<double>(totalMax) * 0.000001);
}

std::string FormatFileSizeText(std::uint64_t received, std::uint64_t total) {
    std::string text;
    // Example: 1,500,000,000 of 2,000,000,000 bytes gives "1.5 GB of 2.0 GB (75%)", and
    // 500,000,000 of 800,000,000 gives "500 MB of 800 MB (62%)".
    if (received <= 1'000'000'000) {
        text = Format("%.0lf MB of ", static_cast<double>(received) * 0.000001);
    } else {
        text = Format("%.1lf GB of ", static_cast<double>(received) * 0.000000001);
    }
    if (total <= 1'000'000'000) {
        text += Format("%.0lf MB", static_cast<double>(total) * 0.000001);
    } else {
        text += Format("%.1lf GB", static_cast<double>(total) * 0.000000001);
    }
    // A total of 0 shows as 100%.
    const std::uint64_t share = total == 0 ? 100 : received * 100 / total;
    text += Format(" (%u%%)", static_cast<unsigned>(static_cast<std::uint32_t>(share)));
    return text;
}

std::string FormatSpeedText(double bytesPerSecond) {
    // Decimal units: 1,234 B/s prints "1 KB/s" and 2,345,678 B/s prints "2.3 MB/s".
    if (bytesPerSecond < 1000) return Format("%.0f B/s", bytesPerSecond);
    if (bytesPerSecond < 1'000'000) return Format("%.0f KB/s", bytesPerSecond * 0.001);
    return Format("%.1f MB/s", bytesPerSecond * 0.000001);
}

}  // namespace tavrune
