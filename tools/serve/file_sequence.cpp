/*
 * Serves several files as one continuous body. The constructor records where each part starts
 * within it, and Read finds the part holding an offset by binary search over those starts and
 * preads from it. Open keeps a single descriptor and reopens by path only when a read moves to
 * another part.
 */
#include "file_sequence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavrune {

FileSequence::FileSequence(std::vector<Part> parts) : parts_(std::move(parts)) {
    starts_.reserve(parts_.size());
    for (const auto& part : parts_) {
        starts_.push_back(total_);
        total_ += part.size;
    }
}

void FileSequence::Adopt(std::size_t index, UniqueFd fd) {
    fd_ = std::move(fd);
    open_index_ = index;
}

bool FileSequence::Open(std::size_t index) {
    if (index == open_index_) {
        return true;
    }
    open_index_ = static_cast<std::size_t>(-1);
    // A file whose size no longer matches the part's size is refused, so a body never mixes old
    // and new lengths.
    fd_.Reset(::open(parts_[index].path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd_.Valid() || ::fstat(fd_.Get(), &st) != 0 ||
        static_cast<std::uint64_t>(st.st_size) != parts_[index].size) {
        fd_.Reset();
        return false;
    }
    open_index_ = index;
    return true;
}

long FileSequence::Read(std::uint64_t offset, char* buffer, std::size_t max) {
    if (offset >= total_) {
        return 0;
    }
    // The part holding `offset`: the last one starting at or before it with bytes left.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    std::size_t index = static_cast<std::size_t>(it - starts_.begin()) - 1;
    while (parts_[index].size == 0 || offset - starts_[index] >= parts_[index].size) {
        ++index;
    }
    if (!Open(index)) {
        return -1;
    }
    std::uint64_t within = offset - starts_[index];
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(max, parts_[index].size - within));
    for (;;) {
        ssize_t n = ::pread(fd_.Get(), buffer, want, static_cast<off_t>(within));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A pread of 0, the file ending early, is reported as -1 like an error.
        return n > 0 ? static_cast<long>(n) : -1;
    }
}

}  // namespace tavrune
