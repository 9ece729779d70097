// tavrune-pack: builds the launcher's image pack from PNG files, or lists what a pack holds.
#include <QImage>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tavrune/pack/pack_format.h"
#include "tavrune/pack/png_pack.h"

namespace {

// Printed on stdout for --help and on stderr after each usage error.
constexpr std::string_view kUsage = R"(Usage:
  tavrune-pack OUT [--image ID=FILE.png]... [--manifest FILE]
  tavrune-pack --list PACK
  tavrune-pack --help

Builds an image pack: the PNG files in the order given, then their index (the first image's
record first), scrambled with the payload's own SHA-1 digest, which is appended.

  --image ID=FILE   add FILE (a PNG file) under the numeric id ID (may be negative)
  --manifest FILE   add the images listed in FILE, one "ID PATH" per line; PATH is relative to
                    FILE's folder; blank lines and lines starting with # are skipped
  --list PACK       verify PACK and print its index: id, offset, bytes and image size
  --help            show this text

An id given twice is stored twice; the launcher uses the later one.
)";

// main catches this before std::exception, so argument mistakes print the usage text and exit with
// 2 instead of 1.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the whole file as raw bytes; an empty file gives an empty vector, and only a failure to
// open throws.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole of text must be a signed decimal that fits 32 bits. An empty string, trailing
// characters, a leading "+" or an out-of-range value throws, with where naming the source: "-12"
// gives -12, "12a" throws.
std::int32_t ParseId(std::string_view text, const std::string& where) {
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error(where + ": \"" + std::string(text) + "\" is not a 32-bit id");
    }
    return id;
}

// The file's bytes are stored unchanged, and the file is refused unless IsCompletePng accepts
// them.
tavrune::PackImage LoadImage(std::int32_t id, const std::filesystem::path& path) {
    tavrune::PackImage image{id, ReadFile(path)};
    if (!tavrune::IsCompletePng(image.png)) {
        throw std::runtime_error(path.string() + " is not a complete PNG file");
    }
    return image;
}

// Images are appended in line order after those already gathered, so images from the command line
// and from manifests keep their argument order.
void AddManifest(const std::filesystem::path& manifest, std::vector<tavrune::PackImage>& images) {
    std::ifstream in(manifest);
    if (!in) {
        throw std::runtime_error("cannot open " + manifest.string());
    }
    std::string line;
    // number counts every line, skipped ones included, so error messages point at the right line.
    for (int number = 1; std::getline(in, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        // The id ends at the first space or tab; the path starts at the next non-blank character
        // and may itself hold spaces.
        const auto space = line.find_first_of(" \t", first);
        const auto pathStart =
            space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
        const std::string where = manifest.string() + ":" + std::to_string(number);
        if (pathStart == std::string::npos) {
            throw std::runtime_error(where + ": expected \"ID PATH\"");
        }
        // Trailing blanks and a CR from CRLF files are trimmed: "7  art/a b.png \r" gives id 7 and
        // path "art/a b.png".
        auto pathEnd = line.find_last_not_of(" \t\r");
        const auto id = ParseId(std::string_view(line).substr(first, space - first), where);
        const std::filesystem::path path = line.substr(pathStart, pathEnd - pathStart + 1);
        // Relative paths resolve against the manifest's folder, not the working directory.
        images.push_back(LoadImage(id, path.is_absolute() ? path : manifest.parent_path() / path));
    }
}

// The pack goes to OUT.tmp and is renamed over OUT, so an existing pack is replaced only after the
// new bytes were flushed without error.
void WritePack(const std::filesystem::path& out, const std::vector<std::uint8_t>& pack) {
    const std::filesystem::path temp = out.string() + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(pack.data()),
                   static_cast<std::streamsize>(pack.size()));
        // A failed open leaves the stream failed too, so this one check also covers it; the
        // partial temp file is removed.
        if (!file.flush()) {
            std::filesystem::remove(temp);
            throw std::runtime_error("cannot write " + temp.string());
        }
    }
    std::filesystem::rename(temp, out);
}

// ParsePack supplies the index and payload sizes, while TPngPack is loaded separately to decode
// each image by id for its dimensions.
int List(const std::filesystem::path& path) {
    const auto bytes = ReadFile(path);
    const auto parsed = tavrune::ParsePack(bytes);
    tavrune::TPngPack pack;
    pack.LoadFromBytes(bytes);
    // Print in file order (the reader's list is reversed); bytes run to the next image.
    std::vector<tavrune::TEntry> index(parsed.entries.rbegin(), parsed.entries.rend());
    // Sorted start offsets let each image's length be measured up to the next image's start.
    std::vector<std::int32_t> starts;
    for (const auto& e : index) starts.push_back(e.Offset);
    std::sort(starts.begin(), starts.end());
    // The index records follow the images at the end of the payload, so the last image runs up to
    // indexStart.
    const auto indexStart = parsed.payload.size() - index.size() * tavrune::kPackEntrySize;
    std::printf("%zu bytes, %zu images, payload %zu bytes\n", bytes.size(), index.size(),
                parsed.payload.size());
    std::printf("%11s %10s %10s  %s\n", "id", "offset", "bytes", "size");
    for (const auto& entry : index) {
        // upper_bound finds the first start beyond this one: offsets 0 and 100 with indexStart 250
        // give lengths 100 and 150.
        const auto next = std::upper_bound(starts.begin(), starts.end(), entry.Offset);
        const std::size_t end = next == starts.end() ? indexStart : static_cast<std::size_t>(*next);
        QImage image;
        pack.GetImage(entry.Id, image);
        std::printf("%11d %10d %10zu  %dx%d\n", entry.Id, entry.Offset,
                    end - static_cast<std::size_t>(entry.Offset), image.width(), image.height());
    }
    return 0;
}

}  // namespace

// Arguments are handled strictly left to right. Images load as they appear, so a bad file fails
// before later arguments are seen, and --help ends the run wherever it stands.
int main(int argc, char** argv) {
    try {
        std::vector<tavrune::PackImage> images;
        std::filesystem::path out;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // Takes the next argument by advancing i; a missing value is a usage error.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw UsageError(std::string(arg) + " needs a value");
                return argv[++i];
            };
            if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "--list") {
                // Only "tavrune-pack --list PACK" is accepted; any other argument alongside it is
                // refused.
                if (argc != 3) throw UsageError("--list takes only the pack");
                return List(value());
            } else if (arg == "--image") {
                const std::string assignment = value();
                // The split is at the first "=", so the file name may itself contain "=".
                const auto eq = assignment.find('=');
                if (eq == std::string::npos) throw UsageError("--image expects ID=FILE");
                images.push_back(LoadImage(ParseId(assignment.substr(0, eq), "--image"),
                                           assignment.substr(eq + 1)));
            } else if (arg == "--manifest") {
                AddManifest(value(), images);
            } else if (!arg.empty() && arg[0] == '-' && arg.size() > 1) {
                throw UsageError("unknown option " + std::string(arg));
            } else if (out.empty()) {
                out = arg;
            } else {
                throw UsageError("more than one output given");
            }
        }
        if (out.empty()) throw UsageError("no output pack given");
        if (images.empty()) throw UsageError("no images given");
        // Nothing is written unless every argument was valid and every image loaded, since all of
        // those errors throw before this point.
        WritePack(out, tavrune::BuildPack(images));
        return 0;
    } catch (const UsageError& error) {
        std::cerr << "tavrune-pack: " << error.what() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "tavrune-pack: " << error.what() << "\n";
        return 1;
    }
}
