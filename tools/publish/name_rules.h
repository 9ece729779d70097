#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

// The launcher keeps paths in buffers of 4096 units (UTF-16) or bytes (UTF-8) with the
// terminating zero, and warns from 4095 on: a published path stays below that.
inline constexpr std::size_t kMaxPathUnits = 4094;

// Why the manifest or the launcher cannot carry this relative path ("/"-separated, as found
// in the game folder), or nullopt when it can.
std::optional<std::string> FindNameProblem(std::string_view relative_path);

// A path fit for a message: bytes that are not printable UTF-8 are shown as \xNN.
std::string PrintableName(std::string_view name);

// A key under which paths that differ only in letter case are equal (Unicode case folding),
// as the launcher treats them.
std::string CaseFoldKey(std::string_view utf8);

// UTF-16 code units of a valid UTF-8 text.
std::size_t Utf16Length(std::string_view utf8);

// Glob rules for the flags and exclusions. A pattern without a separator matches the file
// name at any depth ("*.exe"); a pattern with one matches the whole relative path
// ("data/*.pak"; "*" crosses folders). "\" and "/" are the same in patterns and paths.
class PathRules {
  public:
    void AddCritical(std::string pattern);
    void AddOnce(std::string pattern);
    void AddExclude(std::string pattern);
    // Reads lines "critical GLOB", "once GLOB" or "exclude GLOB"; "#" starts a comment.
    // Throws std::runtime_error naming the file and line of a bad line.
    void LoadFile(const std::string& file_name);

    bool IsCritical(std::string_view path) const;
    bool IsOnce(std::string_view path) const;
    bool IsExcluded(std::string_view path) const;

  private:
    std::vector<std::string> critical_;
    std::vector<std::string> once_;
    std::vector<std::string> exclude_;
};

}  // namespace tavrune
