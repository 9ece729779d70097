/*
 * Loads the launcher's image pack from a Qt resource or from bytes. The TPngPack keeps the
 * verified plain payload and its reversed index, and decodes single images from that payload on
 * request. Any failure while loading ends the process at once through std::_Exit.
 */
#include "tavrune/pack/png_pack.h"

#include <QFile>
#include <cstdlib>

namespace tavrune {

QString RcDataResourcePath(const QString& name) {
    return QStringLiteral(":/rcdata/") + name.toUpper();
}

TPngPack::TPngPack(const QString& resourceName) { LoadFromResource(resourceName); }

void TPngPack::LoadFromResource(const QString& resourceName) {
    if (resourceName.isEmpty()) {
        return;
    }
    stream_.clear();
    entries_.clear();
    QFile resource(RcDataResourcePath(resourceName));
    if (!resource.open(QIODevice::ReadOnly)) {
        std::_Exit(1);
    }
    const QByteArray bytes = resource.readAll();
    resource.close();
    LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                            static_cast<std::size_t>(bytes.size())));
}

void TPngPack::LoadFromBytes(std::span<const std::uint8_t> pack) {
    stream_.clear();
    entries_.clear();
    try {
        ParsedPack parsed = ParsePack(pack);
        stream_ = std::move(parsed.payload);
        entries_ = std::move(parsed.entries);
    } catch (...) {
        // A damaged skin cannot be shown; the launcher stops without a message.
        std::_Exit(1);
    }
}

void TPngPack::GetImage(std::int32_t id, QImage& png) const {
    // entries_ holds the index reversed, so the first match here is the record nearest the index's
    // end.
    for (const TEntry& entry : entries_) {
        if (entry.Id != id) {
            continue;
        }
        // The PNG reader stops at IEND; what follows in the payload is not read.
        const auto offset = static_cast<std::size_t>(entry.Offset);
        QImage decoded;
        // The length runs to the payload's end, index included: for offset 100 in a 5000-byte
        // payload, 4900 bytes are passed.
        if (!decoded.loadFromData(stream_.data() + offset,
                                  static_cast<int>(stream_.size() - offset), "PNG")) {
            throw PackError("Image " + std::to_string(id) +
                            " of the image pack cannot be decoded.");
        }
        png = std::move(decoded);
        return;
    }
    throw PackError("No such image!");
}

}  // namespace tavrune
