// The stored block as it lies in the executable's initialised data. Its bytes come from a
// generated source file and may be rewritten in the built file by tavrune-kitmaker, so the
// loader reads them through volatile accesses: the compiler must not assume their values.
#pragma once

#include <cstdint>

#include "tavrune/settings/stored_block.h"

namespace tavrune::detail {

struct StoredSettingsStorage {
    std::uint8_t key[kKeyBlockSize];
    std::uint8_t settings[kSettingsBlockSize];
};
static_assert(sizeof(StoredSettingsStorage) == kStoredBlockSize, "no padding between blocks");

extern StoredSettingsStorage g_storedSettings;

}  // namespace tavrune::detail
