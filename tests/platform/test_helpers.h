#pragma once
// Small helpers of the desktop integration tests.

#include <filesystem>
#include <optional>
#include <string>

namespace tavrune::test {

// Sets (or, with nullopt, removes) an environment variable for the scope's lifetime.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Writes `content` to `path` with the given permission bits.
void WriteFileWithMode(const std::filesystem::path& path, std::string_view content,
                       std::filesystem::perms mode);

// Waits (bounded) until `path` exists; true when it appeared.
bool WaitForFile(const std::filesystem::path& path, int timeoutMs = 10000);

}  // namespace tavrune::test
