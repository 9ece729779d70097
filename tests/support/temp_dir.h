#pragma once
// Temporary folders and whole-file reads and writes for tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune::test {

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Writes the whole file (creating its folders); throws when it cannot.
void WriteFile(const std::filesystem::path& path, std::string_view content);
// Reads the whole file; throws when it cannot be opened.
std::string ReadFile(const std::filesystem::path& path);

// The same for raw bytes.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

}  // namespace tavrune::test
