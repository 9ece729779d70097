/*
 * Wraps the launcher's Md5Context so that a failing MD5 step throws std::runtime_error. Callers
 * construct a ContentDigest, feed it bytes through Update as often as needed, then call Hex() to
 * finish it.
 */
#include "content_digest.h"

#include <stdexcept>

#include "tavrune/file_record.h"

namespace tavrune {

ContentDigest::ContentDigest() {
    if (!md5_.Init()) {
        throw std::runtime_error("MD5 digest could not start (OpenSSL)");
    }
}

void ContentDigest::Update(const void* data, std::size_t size) {
    if (!md5_.Update(data, size)) {
        throw std::runtime_error("MD5 digest failed (OpenSSL)");
    }
}

std::string ContentDigest::Hex() {
    Md5Digest digest{};
    if (!md5_.Final(digest)) {
        throw std::runtime_error("MD5 digest failed (OpenSSL)");
    }
    return HashToHex(digest);
}

}  // namespace tavrune
