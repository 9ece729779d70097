#pragma once
// MD5 digests of fetched data and of files on disk.

#include <filesystem>
#include <memory>

#include "tavrune/file_record.h"

struct evp_md_ctx_st;

namespace tavrune {

class UiSink;

// One MD5 digest in progress (OpenSSL EVP). Each operation returns false when the library
// fails.
class Md5Context {
  public:
    Md5Context();
    ~Md5Context();
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;

    bool Init();
    bool Update(const void* data, std::size_t size);
    bool Final(Md5Digest& digest);

  private:
    evp_md_ctx_st* context_;
};

// The MD5 of a file's whole readable content, read in 64 KiB blocks; every call keeps its
// own state, so several threads may run it at once. When the file cannot be opened it shows
// a message (text the path, caption the error number) through `sink`, when given, and
// returns false. A read error ends the reading as the end of the file does.
bool ComputeFileDigest(const std::filesystem::path& path, Md5Digest& digest, UiSink* sink);

}  // namespace tavrune
