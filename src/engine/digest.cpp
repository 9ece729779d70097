/*
 * Computes MD5 digests through OpenSSL's EVP interface. Md5Context owns one EVP_MD_CTX from
 * construction to destruction. Init must run before Update, and Final writes the result.
 * ComputeFileDigest opens a file read-only, streams it through a fresh context in 64 KiB reads,
 * and reports an open failure through the optional sink as the path and errno.
 */
#include "tavrune/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tavrune/errors.h"
#include "tavrune/file_io.h"
#include "tavrune/ui_sink.h"

namespace tavrune {

Md5Context::Md5Context() : context_(EVP_MD_CTX_new()) {
    TAVRUNE_CHECK(context_ != nullptr, "EVP_MD_CTX_new() != NULL", "Units\\DownloaderThread");
}

Md5Context::~Md5Context() { EVP_MD_CTX_free(context_); }

bool Md5Context::Init() { return EVP_DigestInit_ex(context_, EVP_md5(), nullptr) == 1; }

bool Md5Context::Update(const void* data, std::size_t size) {
    return EVP_DigestUpdate(context_, data, size) == 1;
}

bool Md5Context::Final(Md5Digest& digest) {
    unsigned int length = 0;
    // Success also requires that OpenSSL wrote exactly as many bytes as Md5Digest holds.
    return EVP_DigestFinal_ex(context_, digest.data(), &length) == 1 && length == digest.size();
}

bool ComputeFileDigest(const std::filesystem::path& path, Md5Digest& digest, UiSink* sink) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        if (sink != nullptr) {
            sink->ShowMessage(UiText::Literal(path.string()),
                              UiText::Literal(std::to_string(error)), MessageIcon::None);
        }
        return false;
    }
    Md5Context context;
    // A context that fails to initialise yields false without touching digest.
    if (!context.Init()) return false;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        // A read interrupted by a signal is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (!context.Update(buffer.data(), static_cast<std::size_t>(got))) return false;
    }
    // The descriptor is closed before finalising, so the file is not held open any longer than the
    // reads need.
    fd.Reset();
    return context.Final(digest);
}

}  // namespace tavrune
