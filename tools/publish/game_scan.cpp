/*
 * Lists a game folder's publishable files for the publisher, starting from an already open
 * descriptor of its root. Walker::Walk reads each folder's names in sorted order and drops the
 * names that PathRules excludes. It records names that FindNameProblem refuses as problem lines,
 * then sorts each remaining entry by its own type, recursing into subfolders through descriptors
 * relative to their parent. Symbolic links are resolved by opening them and asking /proc where the
 * descriptor really leads, which is then compared with the real root path. Files and problems
 * gather in one shared GameScan, and ScanGameFolder finally sorts the files by whole path.
 */
#include "game_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "tavrune/file_io.h"
#include "unique_dir.h"

namespace tavrune {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Where an open descriptor really leads (the kernel's own resolution of every link).
std::string DescriptorTarget(int fd) {
    // readlink neither adds a terminator nor reports truncation, so a result that fills the whole
    // buffer may be cut short; the buffer is doubled and the call repeated until the length is
    // smaller than the buffer.
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        // A failed readlink yields an empty string, which cannot start with the never-empty
        // root_prefix_, so the caller reports such a link as leading outside.
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

class Walker {
  public:
    // The trailing "/" makes "/games/x" stop matching "/games/xy/file"; a root of "/" is kept as
    // is so the prefix does not become "//".
    Walker(const std::string& real_root, const PathRules& rules, GameScan& scan)
        : root_prefix_(real_root == "/" ? "/" : real_root + "/"), rules_(rules), scan_(scan) {}

    void Walk(int dir_fd, const std::string& prefix) {
        std::vector<std::string> names = ListNames(dir_fd, prefix);
        for (const auto& name : names) {
            std::string rel = prefix.empty() ? name : prefix + "/" + name;
            // The exclusion test comes first, so excluded names are never reported and excluded
            // folders are never entered.
            if (rules_.IsExcluded(rel)) {
                continue;
            }
            if (auto problem = FindNameProblem(rel)) {
                scan_.problems.push_back(PrintableName(rel) + ": " + *problem);
                continue;
            }
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW makes a link show up as a link here, so it reaches AddLink
            // instead of being taken for its target.
            if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                throw std::runtime_error("cannot examine " + PrintableName(rel) + ": " +
                                         ErrnoText(errno));
            }
            if (S_ISLNK(st.st_mode)) {
                AddLink(dir_fd, name, rel);
            } else if (S_ISDIR(st.st_mode)) {
                // O_NOFOLLOW makes the open fail rather than follow a link that replaced the
                // folder after the fstatat call.
                UniqueFd sub(::openat(dir_fd, name.c_str(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!sub.Valid()) {
                    throw std::runtime_error("cannot open the folder " + PrintableName(rel) + ": " +
                                             ErrnoText(errno));
                }
                Walk(sub.Get(), rel);
            } else if (S_ISREG(st.st_mode)) {
                // The size comes from the same fstatat call that classified the entry.
                scan_.files.push_back({rel, static_cast<std::uint64_t>(st.st_size)});
            } else {
                scan_.problems.push_back(PrintableName(rel) +
                                         ": not a regular file, folder or symbolic link");
            }
        }
    }

  private:
    std::vector<std::string> ListNames(int dir_fd, const std::string& prefix) {
        // fdopendir takes over the descriptor it is given, and closing the DIR would close it, so
        // a duplicate is handed over and the caller's dir_fd stays open.
        int copy = ::dup(dir_fd);
        DIR* raw = copy < 0 ? nullptr : ::fdopendir(copy);
        if (!raw) {
            if (copy >= 0) {
                ::close(copy);
            }
            throw std::runtime_error("cannot list the folder " +
                                     PrintableName(prefix.empty() ? "." : prefix) + ": " +
                                     ErrnoText(errno));
        }
        UniqueDir dir(raw);
        ::rewinddir(dir.get());
        std::vector<std::string> names;
        errno = 0;
        while (dirent* entry = ::readdir(dir.get())) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(std::move(name));
            }
        }
        // Sorting makes the walk order independent of the order the file system returns names in.
        std::sort(names.begin(), names.end());
        return names;
    }

    void AddLink(int dir_fd, const std::string& name, const std::string& rel) {
        // Without O_NOFOLLOW this opens whatever the link finally leads to; a dangling or looping
        // link fails here and is reported as broken.
        UniqueFd target(::openat(dir_fd, name.c_str(), O_PATH | O_CLOEXEC));
        if (!target.Valid()) {
            scan_.problems.push_back(PrintableName(rel) + ": broken symbolic link");
            return;
        }
        std::string real = DescriptorTarget(target.Get());
        if (real.compare(0, root_prefix_.size(), root_prefix_) != 0) {
            scan_.problems.push_back(PrintableName(rel) +
                                     ": symbolic link leads outside the game folder");
            return;
        }
        struct stat st {};
        if (::fstat(target.Get(), &st) != 0) {
            throw std::runtime_error("cannot examine " + PrintableName(rel) + ": " +
                                     ErrnoText(errno));
        }
        if (S_ISDIR(st.st_mode)) {
            scan_.problems.push_back(PrintableName(rel) +
                                     ": symbolic link to a folder (only links to files are "
                                     "followed)");
        } else if (S_ISREG(st.st_mode)) {
            scan_.files.push_back({rel, static_cast<std::uint64_t>(st.st_size)});
        } else {
            scan_.problems.push_back(PrintableName(rel) +
                                     ": symbolic link to something that is not a file");
        }
    }

    std::string root_prefix_;
    const PathRules& rules_;
    GameScan& scan_;
};

}  // namespace

GameScan ScanGameFolder(int game_fd, const std::string& real_game_root, const PathRules& rules) {
    GameScan scan;
    Walker(real_game_root, rules, scan).Walk(game_fd, "");
    // Per-folder sorting is not enough: the walk emits "a/b" before "a.txt", while byte order puts
    // "a.txt" first because '.' sorts before '/'.
    std::sort(scan.files.begin(), scan.files.end(),
              [](const GameFile& a, const GameFile& b) { return a.path < b.path; });
    return scan;
}

}  // namespace tavrune
