/*
 * Converts between the Manifest structures and the files.xml text, and between timestamp doubles
 * and their hexadecimal form. WriteManifest builds the XML by string concatenation in a fixed
 * element and attribute order. ReadManifest parses with pugixml and checks hashes and timestamps
 * as it goes. The timestamp helpers carry a double's exact 64 bits, so a value written and read
 * back is bit-identical.
 */
#include "manifest_format.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <pugixml.hpp>

namespace tavrune {

namespace {

// Only the ampersand is escaped: names holding '"' or '<' are refused before this point.
std::string EscapeAmpersands(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&') {
            escaped += "&amp;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string ReadHash(const pugi::xml_node& node) {
    pugi::xml_attribute attr = node.attribute("hash");
    std::string hash = attr.value();
    // At least 32 characters are required; only the first 32 are kept and checked, so any longer
    // value is cut to its first 32.
    if (!attr || hash.size() < 32) {
        throw ManifestReadError("invalid hash \"" + hash + "\" for \"" +
                                node.attribute("path").value() + "\"");
    }
    hash.resize(32);
    for (char& c : hash) {
        if (!IsHexDigit(c)) {
            throw ManifestReadError("invalid hash \"" + hash + "\" for \"" +
                                    node.attribute("path").value() + "\"");
        }
        // Upper-case digits are lowered so a hash read here compares equal to the lower-case
        // digits written elsewhere.
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return hash;
}

}  // namespace

std::string WriteManifest(const Manifest& manifest) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n";
    if (manifest.self) {
        xml += "<self path=\"" + EscapeAmpersands(manifest.self->path) + "\" size=\"" +
               std::to_string(manifest.self->size) + "\" hash=\"" + manifest.self->hash + "\" />\n";
    }
    for (const auto& entry : manifest.entries) {
        // The element name alone carries the critical flag; the path is the only value that gets
        // escaped.
        xml += entry.critical ? "<critical" : "<normal";
        xml += " path=\"" + EscapeAmpersands(entry.path) + "\"";
        xml += " size=\"" + std::to_string(entry.size) + "\"";
        xml += " hash=\"" + entry.hash + "\"";
        if (entry.timestamp) {
            xml += " timestamp=\"" + FormatTimestamp(*entry.timestamp) + "\"";
        }
        if (entry.once) {
            xml += " once=\"once\"";
        }
        xml += " />\n";
    }
    xml += "</files>\n";
    return xml;
}

Manifest ReadManifest(std::string_view xml) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        throw ManifestReadError(std::string(parsed.description()) + " at byte " +
                                std::to_string(parsed.offset));
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        throw ManifestReadError("no document element found");
    }
    Manifest manifest;
    pugi::xml_node node = root.first_child();
    // Only the first child is examined for self; a self element further down is read as a normal,
    // non-critical entry.
    if (node && std::string_view(node.name()) == "self") {
        SelfEntry self;
        self.path = node.attribute("path").value();
        // The defaults, -1 for self and 0 for entries, are used when the size attribute is absent.
        self.size = node.attribute("size").as_llong(-1);
        self.hash = ReadHash(node);
        manifest.self = std::move(self);
        node = node.next_sibling();
    }
    for (; node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        ManifestEntry entry;
        // Any element name other than "critical" gives a non-critical entry.
        entry.critical = std::string_view(node.name()) == "critical";
        // The mere presence of the once attribute counts, whatever its value.
        entry.once = static_cast<bool>(node.attribute("once"));
        entry.path = node.attribute("path").value();
        entry.size = node.attribute("size").as_llong(0);
        entry.hash = ReadHash(node);
        if (pugi::xml_attribute ts = node.attribute("timestamp")) {
            entry.timestamp = ParseTimestampHex(ts.value());
            if (!entry.timestamp) {
                throw ManifestReadError("invalid timestamp \"" + std::string(ts.value()) +
                                        "\" for \"" + entry.path + "\"");
            }
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

// bit_cast keeps every bit of the double, so 1.0 becomes 0x3FF0000000000000 and converts back
// exactly.
std::uint64_t TimestampBits(double seconds) { return std::bit_cast<std::uint64_t>(seconds); }

double TimestampSeconds(std::uint64_t bits) { return std::bit_cast<double>(bits); }

std::string FormatTimestamp(std::uint64_t bits) {
    char text[17];
    // Seventeen bytes hold the 16 zero-padded lower-case digits plus the terminator; 1.0 formats
    // as "3ff0000000000000".
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::optional<std::uint64_t> ParseTimestampHex(std::string_view hex) {
    // Leading zeros do not count toward the 16-digit limit, so "0003ff0000000000000" is accepted,
    // while 17 significant digits are refused before they could overflow.
    std::size_t first = hex.find_first_not_of('0');
    if (hex.empty() || (first != std::string_view::npos && hex.size() - first > 16)) {
        return std::nullopt;
    }
    for (char c : hex) {
        if (!IsHexDigit(c)) {
            return std::nullopt;
        }
    }
    // An all-zero string leaves nothing for from_chars to read, so it is answered here.
    if (first == std::string_view::npos) {
        return 0;
    }
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(hex.data() + first, hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || ptr != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tavrune
