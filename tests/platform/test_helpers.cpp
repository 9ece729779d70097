/*
 * Implements the helpers of the desktop integration tests. ScopedEnv remembers whether a variable
 * existed and its value, then puts that back on destruction. WriteFileWithMode writes the file
 * before setting its mode. WaitForFile polls every 20 ms until the file exists or the deadline
 * passes.
 */
#include "test_helpers.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "loopback_server.h"

namespace tavrune::test {

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before setenv or unsetenv, since those calls may invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

void WriteFileWithMode(const std::filesystem::path& path, std::string_view content,
                       std::filesystem::perms mode) {
    WriteFile(path, content);
    std::filesystem::permissions(path, mode);
}

bool WaitForFile(const std::filesystem::path& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!std::filesystem::exists(path)) {
        // The deadline is checked only after a failed existence check, so a file that shows up at
        // the last moment still counts.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace tavrune::test
