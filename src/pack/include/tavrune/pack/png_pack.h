// TPngPack: the launcher's verified image pack, held deciphered in memory for the life of
// its window; images are decoded by id on demand.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "tavrune/pack/pack_format.h"

namespace tavrune {

// The Qt resource path of the launcher's resource with this name or numeric id: the
// executable's resources live under ":/rcdata/", their names in upper case (resource names
// are matched without regard to case). "1" -> ":/rcdata/1", "Inter" -> ":/rcdata/INTER".
QString RcDataResourcePath(const QString& name);

// The numeric resource id of the launcher's image pack.
inline constexpr int kImagePackResourceId = 1;

class TPngPack {
  public:
    // An empty pack; with a name, loads that resource at once.
    TPngPack() = default;
    explicit TPngPack(const QString& resourceName);

    // Replaces the pack's contents with the named resource. No name: returns and keeps what
    // the pack holds. A missing, damaged or malformed resource ends the process with exit
    // code 1 and no message.
    void LoadFromResource(const QString& resourceName);

    // As LoadFromResource, from bytes already in memory (tests and tools).
    void LoadFromBytes(std::span<const std::uint8_t> pack);

    // Decodes image `id` into `png`; throws PackError("No such image!") when the pack lacks
    // it (png unchanged). The record later in the index wins when an id repeats.
    void GetImage(std::int32_t id, QImage& png) const;

    // The index in reading order: the index's last record first.
    const std::vector<TEntry>& Entries() const { return entries_; }
    std::size_t PayloadSize() const { return stream_.size(); }

  private:
    std::vector<std::uint8_t> stream_;  // the deciphered payload
    std::vector<TEntry> entries_;
};

}  // namespace tavrune
