// Starting the game client from the Start buttons.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

// The client's path: `launcherDir` followed by `clientExe` (relative, backslash-separated,
// as the settings hold it), with the backslashes turned into "/". Plain concatenation: a
// leading separator in `clientExe` does not make it absolute.
std::filesystem::path ClientPath(const std::filesystem::path& launcherDir,
                                 std::u16string_view clientExe);

// True when `path` names the launcher's own executable or a shared object mapped into this
// process (compared by file identity, so other spellings of the same file match too).
bool IsLoadedModule(const std::filesystem::path& path);

// The program and arguments that start `client`: the client itself, or `wine` and the client
// when it ends in ".exe" (any case), is not a native program (an ELF file or "#!" script; a
// fetched one carries no execute bit, which StartClient adds) and `wine` is found on PATH.
// Empty when such a client has no `wine` to run it.
std::vector<std::string> ClientCommand(const std::filesystem::path& client);

// Starts the client at ClientPath(launcherDir, clientExe) unless it is a loaded module:
// detached in a session of its own (it outlives the launcher), no shell, standard input
// from /dev/null, working directory = the launcher's folder (the client inherits it, as from the
// launcher). False when it was not started; the window ignores the result.
bool StartClient(const std::filesystem::path& launcherDir, std::u16string_view clientExe);

}  // namespace tavrune
