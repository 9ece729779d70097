#pragma once

#include <dirent.h>

#include <memory>

namespace tavrune {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
// An open directory listing, closed when it goes out of scope.
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace tavrune
