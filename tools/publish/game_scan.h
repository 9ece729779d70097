#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "name_rules.h"

namespace tavrune {

struct GameFile {
    std::string path;  // relative, "/"-separated
    std::uint64_t size = 0;
};

struct GameScan {
    std::vector<GameFile> files;        // in byte order of their paths
    std::vector<std::string> problems;  // one readable line per refused name
};

// Lists the regular files of the game folder, leaving out what `rules` excludes. Every name
// the manifest or the launcher cannot carry becomes a problem line. Symbolic links to files
// inside the folder are followed (the link's name is published with its target's content);
// links to folders, links that lead outside and broken links are refused, as are sockets,
// devices and pipes. Folders are walked relative to their parent's descriptor, so deep trees
// are not limited by the system's path length. Throws std::runtime_error on I/O failure.
GameScan ScanGameFolder(int game_fd, const std::string& real_game_root, const PathRules& rules);

}  // namespace tavrune
