// The launcher's settings: three strings stored enciphered in the executable itself and the
// timestamp of the last applied update, kept in data.dat next to the game client.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tavrune/settings/stored_block.h"

namespace tavrune {

struct Settings {
    std::u16string NewsUrl;
    std::u16string BaseUrl;
    std::u16string ShortcutName;  // never stored: no desktop shortcut with the stored block
    std::u16string ClientExe;     // relative to the launcher's folder, backslash-separated
    bool NoShortcut = false;
    double LastTimestamp = 0.0;

    Settings() = default;
    // Deciphers a copy of this executable's stored block and takes its three strings.
    // Throws SettingsError when the block is malformed.
    explicit Settings(double lastTimestamp);
};

// The process-wide settings: empty until LoadSettings fills them.
extern Settings AppSettings;

// Fills AppSettings from the stored block and data.dat. False on any failure, without a
// message; the window then ends the process with exit code 1.
bool LoadSettings();

// As LoadSettings, but reports the reason: throws SettingsError (or std::filesystem errors
// wrapped into SettingsError) with a text fit for a user. For front ends that print errors.
void LoadSettingsOrThrow();

// The three strings of this executable's stored block, without touching data.dat.
StoredStrings ReadOwnStoredStrings();

// Folder of the running executable (/proc/self/exe), with no trailing separator.
std::filesystem::path LauncherFolder();

// The timestamp held by data.dat: 0.0 when no file exists (links followed; a folder is no
// file); the first up to 8 bytes as a little-endian double otherwise (a short file fills the
// low-order bytes). Throws SettingsError when the file exists but cannot be opened or read.
double ReadLastTimestamp(const std::filesystem::path& dataFile);

}  // namespace tavrune
