#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

// Splits a name sent by a client (or read from a manifest) into its folder and file names.
// "\" and "/" both separate. Refused (nullopt): an empty name, an absolute name (leading
// separator), empty components, "." and ".." components and NUL bytes.
std::optional<std::vector<std::string>> SplitRelativePath(std::string_view name);

// Joins components with "/".
std::string JoinWithSlash(const std::vector<std::string>& components);

// A folder from which only what lies really inside may be served: symbolic links are
// resolved and the result must still be below the folder.
class ConfinedRoot {
  public:
    // Throws std::runtime_error when the folder does not exist.
    explicit ConfinedRoot(const std::string& folder);

    enum class Lookup { kFound, kMissing, kOutside, kNotRegularFile };
    struct Result {
        Lookup lookup = Lookup::kMissing;
        std::string real_path;  // set when found
    };

    // Looks a relative name up (split as above) and requires a regular file.
    Result FindFile(const std::vector<std::string>& components) const;

    const std::string& real_root() const { return real_root_; }

  private:
    std::string real_root_;
};

}  // namespace tavrune
