#pragma once
// The scripts that swap the launcher for its fetched replacement once it has ended.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavrune {

// The launcher's own path from the manifest (P) may be used for an update: relative, inside
// the launcher's folder, and free of characters a file name may not hold (a double quote,
// "%", "<", ">", ":", "|", "?", "*", control characters and line breaks).
bool IsUsableLauncherPath(std::u16string_view path);

// `text` between single quotes for a POSIX shell, each ' written as '\''.
std::string ShellQuote(std::string_view text);

struct UpdateScript {
    std::uint64_t processId;             // the running launcher
    std::filesystem::path launcher;      // its executable, removed by the script
    std::string newPath;                 // P in UTF-8 with "/" separators, relative
    bool renameNew;                      // P + ".new" exists and is renamed to P
    std::vector<std::string> arguments;  // the new launcher is started with these
    std::filesystem::path script;        // the script's own path, removed at its end
};

// The lines of update.sh: end the process (kill it, wait until it is gone), pause about two
// seconds, remove the old file, rename the ".new" file when present, mark P executable, start
// it detached with the arguments, remove the script. Every outside text is single-quoted.
std::vector<std::string> UpdateShLines(const UpdateScript& script);

// The lines of update.bat for a Windows build: `launcherName` is the file-name part of the
// running executable, `newPath` P as in the manifest (UTF-8).
std::vector<std::string> UpdateBatLines(std::uint64_t processId, std::string_view launcherName,
                                        std::string_view newPath, bool renameNew);

// Starts /bin/sh with the script in a session of its own, without waiting for it. Returns
// whether it started.
bool StartDetachedScript(const std::filesystem::path& script);

}  // namespace tavrune
