#pragma once
// libcurl handles, the options every transfer shares, and the progress texts of transfers.

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrune {

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// An easy handle, cleaned up when it goes out of scope.
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// libcurl's write and header callback signature.
using CurlCallback = std::size_t (*)(char* data, std::size_t size, std::size_t count, void* user);

struct TlsOptions {
    bool skipPeerVerify = false;  // do not verify the server's certificate chain
    bool skipHostVerify = false;  // do not compare the host name with the certificate
};

// The two verification options, set only when verification is switched off.
void SetTlsOptions(CURL* handle, const TlsOptions& tls);

// The transfer of one compressed file on a handle: write data, write function, TLS options,
// address (the order in which a single file's handle is set up).
void SetupPackedTransfer(CURL* handle, void* user, CurlCallback onChunk, const TlsOptions& tls,
                         const std::string& url);

// The length of a "Content-Length:" header line in any letter case: the signed decimal
// number after the line's first colon, leading blanks skipped. No number: nullopt.
std::optional<std::int64_t> ParseContentLength(std::string_view headerLine);

// "%.1lf MB of %.1f MB": the manifest bytes received out of the total bar's maximum.
std::string FormatManifestSizeText(std::uint64_t received, std::int64_t totalMax);
// "12 MB of 46 MB (27%)": compressed bytes of a file phase; GB above 1,000,000,000 bytes.
// A total of 0 shows 100%.
std::string FormatFileSizeText(std::uint64_t received, std::uint64_t total);
// "850 KB/s": B/s below 1000, KB/s below 1,000,000, MB/s above; decimal units.
std::string FormatSpeedText(double bytesPerSecond);

}  // namespace tavrune
