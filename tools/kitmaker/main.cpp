// tavrune-kitmaker: writes the news address, base address and client path into the stored
// settings block of a built launcher (window or headless), or shows what one holds.
#include <stdexcept>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "atomic_file.h"
#include "tavrune/settings/stamp.h"

namespace {

// Printed by --help and after every usage error.
constexpr std::string_view kUsage = R"(Usage:
  tavrune-kitmaker EXECUTABLE [--news-url URL] [--base-url URL] [--client-exe PATH]
                   (-o OUT | --in-place)
  tavrune-kitmaker --show EXECUTABLE
  tavrune-kitmaker --help

Writes the settings of a built Tavrune launcher into its stored settings block, enciphered
with a freshly drawn key. A setting that is not given keeps the value the executable holds.

  --news-url URL      page shown in the launcher's news panel
  --base-url URL      update server's base address; must end with "/"
  --client-exe PATH   game client, relative to the launcher's folder (e.g. varo_system_en\tr.exe)
  -o OUT              write the stamped copy to OUT (the source file is not changed)
  --in-place          replace EXECUTABLE itself (atomically, keeping its file mode)
  --show EXECUTABLE   print the settings an executable holds
  --help              show this text

The three strings together must fit the 175-byte block: 6 bytes plus 2 bytes per UTF-16 unit.
)";

// Kept apart from other runtime errors so main can answer it with exit code 2 and the usage text.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// executable also carries the --show argument; an empty output means no -o was given.
struct Options {
    bool help = false;
    bool show = false;
    bool inPlace = false;
    std::string executable;
    std::string output;
    std::optional<std::string> newsUrl;
    std::optional<std::string> baseUrl;
    std::optional<std::string> clientExe;
};

Options ParseArguments(int argc, char** argv) {
    Options options;
    // The option name is used only in the error message; i is moved onto the consumed value so the
    // loop skips it.
    auto value = [&](int& i, std::string_view name) -> std::string {
        if (i + 1 >= argc) {
            throw UsageError(std::string(name) + " needs a value");
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--show") {
            options.show = true;
            options.executable = value(i, arg);
        } else if (arg == "--news-url") {
            options.newsUrl = value(i, arg);
        } else if (arg == "--base-url") {
            options.baseUrl = value(i, arg);
        } else if (arg == "--client-exe") {
            options.clientExe = value(i, arg);
        } else if (arg == "-o" || arg == "--output") {
            options.output = value(i, arg);
        } else if (arg == "--in-place") {
            options.inPlace = true;
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option " + std::string(arg));
        } else if (options.executable.empty()) {
            options.executable = arg;
        } else {
            throw UsageError("more than one executable given");
        }
    }
    // --help skips the checks below, though errors found while scanning, such as an unknown
    // option, still stop the parse first.
    if (options.help) {
        return options;
    }
    if (options.executable.empty()) {
        throw UsageError("no executable given");
    }
    if (options.show) {
        if (options.inPlace || !options.output.empty() || options.newsUrl || options.baseUrl ||
            options.clientExe) {
            throw UsageError("--show takes only the executable");
        }
        return options;
    }
    // True exactly when both or neither are given, so --in-place together with -o is refused as
    // well as no destination at all.
    if (options.inPlace == !options.output.empty()) {
        throw UsageError("give exactly one of -o OUT and --in-place");
    }
    return options;
}

// The offset of the one stored block in `image`.
std::size_t LocateBlock(std::span<const std::uint8_t> image, const std::string& name) {
    // Exactly one match is required: with two or more there is no telling which block is used, so
    // the tool stops instead of stamping one of them.
    const auto offsets = tavrune::FindStoredBlocks(image);
    if (offsets.empty()) {
        throw std::runtime_error(name +
                                 " holds no stored settings block (not a Tavrune launcher?)");
    }
    if (offsets.size() > 1) {
        throw std::runtime_error(name + " holds " + std::to_string(offsets.size()) +
                                 " stored settings blocks; refusing to guess which one is used");
    }
    return offsets.front();
}

int Show(const Options& options) {
    const auto image = tavrune::ReadWholeFile(options.executable);
    const auto offset = LocateBlock(image, options.executable);
    // The block is decoded and each UTF-16 string is converted back to UTF-8 for printing.
    const auto strings = tavrune::ReadStoredBlockAt(image, offset);
    std::cout << "news-url:   " << tavrune::Utf16ToUtf8(strings.NewsUrl) << "\n"
              << "base-url:   " << tavrune::Utf16ToUtf8(strings.BaseUrl) << "\n"
              << "client-exe: " << tavrune::Utf16ToUtf8(strings.ClientExe) << "\n";
    return 0;
}

// Converts an argument for storage, turning the library's SettingsError into a message that names
// the option.
std::u16string FromArgument(const std::string& text, std::string_view what) {
    try {
        return tavrune::Utf8ToUtf16(text);
    } catch (const tavrune::SettingsError&) {
        throw std::runtime_error(std::string(what) + " is not valid UTF-8 text");
    }
}

int Stamp(const Options& options) {
    auto image = tavrune::ReadWholeFile(options.executable);
    const auto offset = LocateBlock(image, options.executable);

    // Settings that are not given keep their current values; a damaged current block only
    // matters when one of them is needed.
    tavrune::StoredStrings strings;
    // When all three settings are given the current block is never decoded, so a damaged block can
    // still be overwritten.
    if (!options.newsUrl || !options.baseUrl || !options.clientExe) {
        strings = tavrune::ReadStoredBlockAt(image, offset);
    }
    if (options.newsUrl) strings.NewsUrl = FromArgument(*options.newsUrl, "--news-url");
    if (options.baseUrl) strings.BaseUrl = FromArgument(*options.baseUrl, "--base-url");
    if (options.clientExe) strings.ClientExe = FromArgument(*options.clientExe, "--client-exe");

    // Checked on the final values, so a kept base address lacking the trailing slash is refused
    // too.
    if (strings.BaseUrl.empty() || strings.BaseUrl.back() != u'/') {
        throw std::runtime_error("the base address \"" + tavrune::Utf16ToUtf8(strings.BaseUrl) +
                                 "\" must end with \"/\"");
    }
    const auto stored = tavrune::MakeStoredBlock(strings);  // throws when they do not fit
    // The new block is copied over the image at the located offset; the image keeps its length.
    std::copy(stored.begin(), stored.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));

    const std::string target = options.inPlace ? options.executable : options.output;
    // The mode comes from the source even with -o, so the stamped copy keeps the original's
    // permission bits; with --in-place the rename replaces the source itself.
    tavrune::ReplaceFileAtomically(target, image, tavrune::FileMode(options.executable));
    std::cout << "Stamped " << target << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = ParseArguments(argc, argv);
        if (options.help) {
            std::cout << kUsage;
            return 0;
        }
        return options.show ? Show(options) : Stamp(options);
    } catch (const UsageError& error) {
        std::cerr << "tavrune-kitmaker: " << error.what() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "tavrune-kitmaker: " << error.what() << "\n";
        return 1;
    }
}
