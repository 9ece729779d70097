/*
 * Loads the launcher's settings. The three stored strings come from deciphering the block compiled
 * into this executable, and the timestamp comes from data.dat. LoadSettingsOrThrow builds
 * AppSettings from the block first, because the path of data.dat depends on ClientExe, and only
 * then fills LastTimestamp. LoadSettings wraps it and turns any exception into false.
 * ReadLastTimestamp reads at most 8 bytes through a descriptor owned by FileDescriptor, which
 * closes it on every exit path.
 */
#include "tavrune/settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "stored_storage.h"
#include "tavrune/downloader_thread.h"  // DataFilePath: where the engine writes data.dat

namespace tavrune {

Settings AppSettings;

namespace {

StoredStrings DecipherOwnBlock() {
    // Copy through volatile reads: the stored bytes are changed after linking.
    const volatile auto& stored = detail::g_storedSettings;
    KeyBlock key{};
    SettingsBlock enciphered{};
    // The copy goes element by element so that each byte is its own volatile read. The key and the
    // enciphered part are combined afterwards by ApplyKey.
    for (std::size_t i = 0; i < kKeyBlockSize; ++i) {
        key[i] = stored.key[i];
    }
    for (std::size_t i = 0; i < kSettingsBlockSize; ++i) {
        enciphered[i] = stored.settings[i];
    }
    return DecodeSettingsBlock(ApplyKey(key, enciphered));
}

// Owns a raw descriptor and closes it when the scope ends, including when a SettingsError is
// thrown. Copying is forbidden so that the descriptor is closed only once.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace

Settings::Settings(double lastTimestamp) : LastTimestamp(lastTimestamp) {
    StoredStrings strings = DecipherOwnBlock();
    NewsUrl = std::move(strings.NewsUrl);
    BaseUrl = std::move(strings.BaseUrl);
    ClientExe = std::move(strings.ClientExe);
}

StoredStrings ReadOwnStoredStrings() { return DecipherOwnBlock(); }

std::filesystem::path LauncherFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw SettingsError("Cannot find the launcher's own executable: " + error.message());
    }
    return exe.parent_path();
}

double ReadLastTimestamp(const std::filesystem::path& dataFile) {
    struct stat info {};
    if (::stat(dataFile.c_str(), &info) != 0) {
        // ENOTDIR covers a path with a regular file as one of its parent components; it is treated
        // like a missing file.
        if (errno == ENOENT || errno == ENOTDIR) {
            return 0.0;
        }
        throw SettingsError("Cannot examine " + dataFile.string() + ": " + SystemErrorText(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return 0.0;  // a folder is no data file
    }
    // Non-blocking: a FIFO in its place must not hang the start (regular files ignore it).
    FileDescriptor file(::open(dataFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        throw SettingsError("Cannot open " + dataFile.string() + ": " + SystemErrorText(errno));
    }
    std::uint8_t buffer[8] = {};
    std::size_t filled = 0;
    while (filled < sizeof buffer) {
        const ssize_t got = ::read(file.get(), buffer + filled, sizeof buffer - filled);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // With O_NONBLOCK, a FIFO that has a writer but no data reports EAGAIN instead of
            // blocking.
            if (errno == EAGAIN) {
                break;  // an empty FIFO: nothing to read
            }
            throw SettingsError("Cannot read " + dataFile.string() + ": " + SystemErrorText(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    // The bytes are assembled little-endian, with buffer[0] as the lowest byte. Example: a 3-byte
    // file 01 02 03 gives bits 0x030201, and the unread bytes stay zero.
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | buffer[i];
    }
    return std::bit_cast<double>(bits);
}

void LoadSettingsOrThrow() {
    AppSettings = Settings(0.0);
    const auto dataFile = DataFilePath(LauncherFolder(), AppSettings.ClientExe);
    AppSettings.LastTimestamp = ReadLastTimestamp(dataFile);
}

bool LoadSettings() {
    try {
        LoadSettingsOrThrow();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace tavrune
