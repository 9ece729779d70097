#pragma once

#include <string>

#include "tavrune/digest.h"

namespace tavrune {

// Incremental MD5 with the launcher's own digest; Hex() finishes it. Failures of the
// library throw std::runtime_error.
class ContentDigest {
  public:
    ContentDigest();
    void Update(const void* data, std::size_t size);
    // Finishes the digest: 32 lower-case hexadecimal digits.
    std::string Hex();

  private:
    Md5Context md5_;
};

}  // namespace tavrune
