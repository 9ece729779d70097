#include "content_digest.h"

#include <stdexcept>

namespace tavrune {

ContentDigest::ContentDigest() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 digest could not start (OpenSSL)");
    }
}

void ContentDigest::Update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(ctx_.get(), data, size) != 1) {
        throw std::runtime_error("MD5 digest failed (OpenSSL)");
    }
}

std::string ContentDigest::Hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), md, &len) != 1) {
        throw std::runtime_error("MD5 digest failed (OpenSSL)");
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        hex += kDigits[md[i] >> 4];
        hex += kDigits[md[i] & 15];
    }
    return hex;
}

std::string Md5Hex(std::string_view data) {
    ContentDigest digest;
    digest.Update(data.data(), data.size());
    return digest.Hex();
}

}  // namespace tavrune
