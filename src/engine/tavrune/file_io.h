#pragma once
// File descriptors and the temporary file through which every fetched file reaches its place.

#include <filesystem>
#include <string>

namespace tavrune {

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();
    // Closes the descriptor and takes `fd` in its place; returns close(2)'s error number, 0
    // on success.
    int Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Writes all `size` bytes; returns the bytes written (less on failure, errno then set).
std::size_t WriteAll(int fd, const char* data, std::size_t size);

// A file being written under a temporary name in the target's folder. Commit() moves it over
// the target; a part file that is never committed is removed, so an interrupted transfer
// leaves the previous target as it was.
class PartFile {
  public:
    // Creates the temporary file; Valid() is false and Error() holds errno when it cannot.
    explicit PartFile(std::filesystem::path target);
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    bool Valid() const { return fd_.Valid(); }
    int Error() const { return error_; }
    int Fd() const { return fd_.Get(); }
    const std::filesystem::path& Target() const { return target_; }
    const std::filesystem::path& TemporaryPath() const { return temporary_; }

    // Closes the file and renames it to the target. False with Error() set on failure (the
    // temporary is then removed).
    bool Commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    UniqueFd fd_;
    int error_ = 0;
};

}  // namespace tavrune
