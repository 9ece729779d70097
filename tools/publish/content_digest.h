#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace tavrune {

// Incremental MD5 (OpenSSL EVP); Hex() finishes it.
class ContentDigest {
  public:
    ContentDigest();
    void Update(const void* data, std::size_t size);
    // Finishes the digest: 32 lower-case hexadecimal digits.
    std::string Hex();

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

std::string Md5Hex(std::string_view data);

}  // namespace tavrune
