// A tiny program that loads its own stored settings the way the launcher does and prints
// them, so tests can stamp it with tavrune-kitmaker and check what it reads.
#include <bit>
#include <cinttypes>
#include <cstdio>

#include "tavrune/settings/settings.h"

int main() {
    if (!tavrune::LoadSettings()) {
        return 1;
    }
    const auto& s = tavrune::AppSettings;
    std::printf("NewsUrl=%s\n", tavrune::Utf16ToUtf8(s.NewsUrl).c_str());
    std::printf("BaseUrl=%s\n", tavrune::Utf16ToUtf8(s.BaseUrl).c_str());
    std::printf("ClientExe=%s\n", tavrune::Utf16ToUtf8(s.ClientExe).c_str());
    std::printf("ShortcutName=%s\n", tavrune::Utf16ToUtf8(s.ShortcutName).c_str());
    std::printf("NoShortcut=%d\n", s.NoShortcut ? 1 : 0);
    std::printf("LastTimestampBits=%016" PRIx64 "\n",
                std::bit_cast<std::uint64_t>(s.LastTimestamp));
    return 0;
}
