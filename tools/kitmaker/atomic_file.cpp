/*
 * Whole-file reads and atomic replacement for the stamping tool. ReplaceFileAtomically writes into
 * a mkstemp file in the target's own folder, so the final rename stays on one file system.
 * TempFile owns that file's descriptor and unlinks the file on every early exit; Keep is called
 * only after rename has moved it into place. Failures are thrown as FileError carrying the path
 * and the strerror text.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tavrune {

namespace {

std::string Describe(const std::filesystem::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

// Removes the temporary file unless the rename took it.
class TempFile {
  public:
    // mkstemp fills in the trailing XXXXXX of path_ in place, so path_ afterwards names the file
    // actually created.
    explicit TempFile(std::filesystem::path pattern) : path_(pattern.string()) {
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) {
            throw FileError("cannot create a temporary file: " + Describe(pattern, errno));
        }
    }
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void CloseChecked() {
        // fd_ is cleared before close so the destructor never closes the descriptor again, even
        // when close reports an error.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw FileError("cannot write " + Describe(path_, errno));
        }
    }
    void Keep() { kept_ = true; }

  private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw FileError("cannot open " + Describe(path, errno));
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw FileError("cannot read " + path.string());
    }
    return bytes;
}

mode_t FileMode(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw FileError("cannot examine " + Describe(path, errno));
    }
    // Keeps the twelve permission bits, setuid, setgid and sticky included, and drops the file
    // type bits.
    return info.st_mode & 07777;
}

void ReplaceFileAtomically(const std::filesystem::path& target,
                           const std::vector<std::uint8_t>& bytes, mode_t mode) {
    const auto folder = target.has_parent_path() ? target.parent_path() : ".";
    TempFile temp(folder / ("." + target.filename().string() + ".XXXXXX"));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(temp.fd(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A write interrupted by a signal is retried; a short write continues from `written`.
            if (errno == EINTR) {
                continue;
            }
            throw FileError("cannot write " + Describe(temp.path(), errno));
        }
        written += static_cast<std::size_t>(n);
    }
    // fsync before the rename makes the new content durable before it can replace the target.
    if (::fchmod(temp.fd(), mode) != 0 || ::fsync(temp.fd()) != 0) {
        throw FileError("cannot write " + Describe(temp.path(), errno));
    }
    temp.CloseChecked();
    if (::rename(temp.path().c_str(), target.c_str()) != 0) {
        throw FileError("cannot replace " + Describe(target, errno));
    }
    temp.Keep();
}

}  // namespace tavrune
