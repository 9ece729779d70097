// A file that exists but cannot be opened, for tests of unreadable inputs.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tavrune::test {

// Puts a listening-free UNIX socket at `path`: a file that exists but that open(2) refuses
// (ENXIO) even for root.
inline void MakeSocketFile(const std::filesystem::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (fd < 0 || text.size() >= sizeof address.sun_path) {
        throw std::runtime_error("cannot create a socket file");
    }
    std::copy(text.begin(), text.end(), address.sun_path);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    if (bound != 0) {
        throw std::runtime_error("cannot create a socket file at " + text);
    }
}

}  // namespace tavrune::test
