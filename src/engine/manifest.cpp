#include "tavrune/manifest.h"

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <vector>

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

// A file with its collation key. Sorting by keys once is much cheaper than inserting each
// file into the set with a collator comparison at every level of the tree.
struct KeyedFile {
    std::string key;
    File file;
};

// Inserts the files as the set would one by one: ordered by FileLess, the first of equal
// paths kept.
void InsertInOrder(std::vector<KeyedFile>& read, FileSet& files) {
    std::stable_sort(read.begin(), read.end(),
                     [](const KeyedFile& a, const KeyedFile& b) { return a.key < b.key; });
    const std::string* previous = nullptr;
    for (KeyedFile& entry : read) {
        if (previous != nullptr && *previous == entry.key) continue;
        files.insert(files.end(), std::move(entry.file));
        previous = &entry.key;
    }
}

}  // namespace

std::string JoinManifestLines(std::string_view manifest) {
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (manifest.starts_with(kBom)) manifest.remove_prefix(kBom.size());

    std::string joined;
    if (manifest.find('\r') == std::string_view::npos) {
        // The common case: LF line ends already; only the last line may lack its LF.
        joined.reserve(manifest.size() + 1);
        joined.assign(manifest);
        if (!joined.empty() && joined.back() != '\n') joined.push_back('\n');
        return joined;
    }
    joined.reserve(manifest.size() + 1);
    for (std::size_t pos = 0; pos < manifest.size();) {
        const char c = manifest[pos++];
        if (c == '\r') {
            if (pos < manifest.size() && manifest[pos] == '\n') ++pos;
            joined.push_back('\n');
        } else {
            joined.push_back(c);
        }
    }
    if (!joined.empty() && joined.back() != '\n') joined.push_back('\n');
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
    std::vector<KeyedFile> read;
    try {
        for (; node; node = node.next_sibling()) {
            // Field by field, in the order of the record, so that messages come in a fixed order.
            const bool critical = std::strcmp(node.name(), "critical") == 0;
            const bool once = static_cast<bool>(node.attribute("once"));
            std::u16string path = Utf8ToWide(node.attribute("path").value(), sink);
            const std::int64_t size = node.attribute("size").as_llong(0);
            const pugi::xml_attribute timestamp = node.attribute("timestamp");
            const std::uint64_t stamp = timestamp ? ParseTimestamp(timestamp.value()) : 0;
            File file(critical, once, std::move(path), node.attribute("hash").value(), size, stamp);
            std::string key = PathSortKey(file.path);
            read.push_back({std::move(key), std::move(file)});
        }
    } catch (...) {
        InsertInOrder(read, files);  // the entries read before the error stay
        throw;
    }
    InsertInOrder(read, files);
    return true;
}

}  // namespace tavrune
