/*
 * Provides POSIX file helpers. UniqueFd owns one descriptor, with -1 meaning none. WriteAll writes
 * through partial writes. PartFile writes into a uniquely named temporary file beside the target,
 * and Commit closes it and renames it over the target, so the target never holds half-written
 * content. Destroying a PartFile that was not committed removes its temporary file.
 */
#include "tavrune/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace tavrune {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // Closing the current descriptor first keeps it from leaking when another is moved in.
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int UniqueFd::Reset(int fd) {
    const int old = std::exchange(fd_, fd);
    // Returns 0 when no descriptor was held or close succeeded, otherwise close's errno.
    if (old < 0) return 0;
    return ::close(old) == 0 ? 0 : errno;
}

// Returns the number of bytes written. A result below size means errno describes the stop, and a
// write of zero bytes is reported as ENOSPC.
std::size_t WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (written == 0) {
            errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

PartFile::PartFile(std::filesystem::path target) : target_(std::move(target)) {
    // The process id plus this counter keeps names unique across processes and across PartFiles in
    // one process.
    static std::atomic<unsigned> counter{0};
    // Keep the mode of the file being replaced (an executable stays executable).
    mode_t mode = 0666;  // narrowed by the umask
    struct stat existing {};
    const bool replacing = ::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // O_EXCL never reuses an existing name. Up to 100 names are tried, for example ".part-1234-0",
    // then ".part-1234-1".
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), ".part-%d-%u", static_cast<int>(::getpid()),
                      counter.fetch_add(1));
        temporary_ = target_;
        temporary_ += suffix;
        const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = UniqueFd(fd);
            // The permission bits are copied exactly, because open's mode was narrowed by the
            // umask.
            if (replacing) ::fchmod(fd, existing.st_mode & 07777);
            return;
        }
        if (errno != EEXIST) break;
    }
    // On failure, error_ keeps errno and temporary_ is left empty.
    error_ = errno;
    temporary_.clear();
}

PartFile::~PartFile() {
    if (fd_.Valid()) {
        fd_.Reset();
        ::unlink(temporary_.c_str());
    }
}

bool PartFile::Commit() {
    // close can report a write that failed late, so it is checked before the file is renamed over
    // the target.
    if (const int closeError = fd_.Reset(); closeError != 0) {
        error_ = closeError;
        ::unlink(temporary_.c_str());
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        ::unlink(temporary_.c_str());
        return false;
    }
    // fd_ is now empty, so the destructor does not unlink the renamed file.
    return true;
}

}  // namespace tavrune
