#include "tavrune/manifest.h"

#include <pugixml.hpp>

#include <cstring>

#include "tavrune/text_convert.h"
#include "tavrune/ui_sink.h"

namespace tavrune {
namespace {

constexpr char kXmlErrorCaption[] = "Error in XML file!";

void ShowXmlError(UiSink& sink, std::string text) {
    sink.ShowMessage(UiText::Literal(std::move(text)), UiText::Literal(kXmlErrorCaption),
                     MessageIcon::Error);
}

bool ContainsTimestampElement(const pugi::xml_node& root) {
    const pugi::xml_node found = root.find_node([](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && std::strcmp(node.name(), "timestamp") == 0;
    });
    return static_cast<bool>(found);
}

}  // namespace

std::string JoinManifestLines(std::string_view manifest) {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (manifest.starts_with(kBom)) manifest.remove_prefix(kBom.size());

    std::string joined;
    joined.reserve(manifest.size() + 1);
    std::size_t pos = 0;
    while (pos < manifest.size()) {
        const std::size_t end = manifest.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            joined.append(manifest.substr(pos));
            joined.push_back('\n');
            break;
        }
        joined.append(manifest.substr(pos, end - pos));
        joined.push_back('\n');
        pos = end + 1;
        if (manifest[end] == '\r' && pos < manifest.size() && manifest[pos] == '\n') ++pos;
    }
    return joined;
}

bool ParseManifest(std::string_view manifest, FileSet& files, File& self, UiSink& sink) {
    const std::string text = JoinManifestLines(manifest);

    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        ShowXmlError(sink, result.description());
        return false;
    }
    if (ContainsTimestampElement(document)) {
        ShowXmlError(sink, "Invalid XML (contains <timestamp />)!");
        return false;
    }

    pugi::xml_node node = document.document_element().first_child();
    if (node && std::strcmp(node.name(), "self") == 0) {
        self = File{};
        self.path = Utf8ToWide(node.attribute("path").value(), sink);
        ParseHash(node.attribute("hash").value(), self.hash);
        self.size = node.attribute("size").as_llong(-1);
        node = node.next_sibling();
    } else {
        self = File{};
    }

    files.clear();
    for (; node; node = node.next_sibling()) {
        // Field by field, in the order of the record, so that messages come in a fixed order.
        const bool critical = std::strcmp(node.name(), "critical") == 0;
        const bool once = static_cast<bool>(node.attribute("once"));
        std::u16string path = Utf8ToWide(node.attribute("path").value(), sink);
        const std::int64_t size = node.attribute("size").as_llong(0);
        const pugi::xml_attribute timestamp = node.attribute("timestamp");
        const std::uint64_t stamp = timestamp ? ParseTimestamp(timestamp.value()) : 0;
        files.insert(File(critical, once, std::move(path), node.attribute("hash").value(), size,
                          stamp));
    }
    return true;
}

}  // namespace tavrune
