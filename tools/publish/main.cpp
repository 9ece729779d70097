// tavrune-publish: turns a game folder into an update server root.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "command_line.h"
#include "publisher.h"

namespace {

using tavrune::OptionValue;
using tavrune::ParseNumberOption;
using tavrune::PrintUsageError;
using tavrune::UsageError;

// These values are the exit statuses that kHelp documents.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRefusedNames = 3;

const char* const kHelp = R"(Usage: tavrune-publish GAME_DIR SERVER_ROOT [options]

Publishes the game folder GAME_DIR into SERVER_ROOT for the Tavrune launcher: one bzip2
stream per file (SERVER_ROOT/<path>.bz2) and the manifest SERVER_ROOT/files.xml.
Publishing again into the same root is incremental: unchanged files keep their stream and
their timestamp, new and changed files get the publication's timestamp, removed files lose
their entry and their stream. files.xml is replaced last, in one rename.

Options:
  --self PATH       the launcher's executable inside GAME_DIR; it becomes the manifest's
                    self entry (first) instead of a normal entry
  --critical GLOB   mark matching files critical (always verified by digest); repeatable
  --once GLOB       mark matching files once-only (fetched only when missing); repeatable
  --exclude GLOB    leave matching files and folders out; repeatable
  --rules FILE      read rules from FILE, one per line: "critical GLOB", "once GLOB" or
                    "exclude GLOB"; "#" starts a comment
  --threads N       compression threads (default: one per processor)
  --quiet           no progress display
  --help            show this text

A GLOB without "/" matches the file name in any folder ("*.exe"); with "/" it matches the
whole path relative to GAME_DIR ("data/*.pak"; "*" also crosses folders). "\" and "/" are
the same.

Timestamps are seconds since 1970-01-01 UTC as an IEEE-754 double, written as the 16
hexadecimal digits of its 64 bits (the launcher compares them as a double).

Symbolic links to files inside GAME_DIR are published with their target's content; links
to folders, links leading outside GAME_DIR and broken links are refused, as are names the
launcher cannot carry (not UTF-8, control characters, "\", '"', "<", "*", paths of 4095 or
more UTF-16 units or UTF-8 bytes, names differing only in letter case). Nothing is
published then.

Exit status: 0 published, 1 failed, 2 wrong usage, 3 names refused.
)";

struct CommandLine {
    tavrune::PublishOptions options;
    bool quiet = false;
    bool help = false;
};

// Options apply in the order given, and rules from the command line and from --rules files
// accumulate in one PathRules. --help only sets a flag, so an unknown option after it is still a
// usage error.
CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine cl;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&] { return OptionValue(argc, argv, i); };
        if (arg == "--help" || arg == "-h") {
            cl.help = true;
        } else if (arg == "--self") {
            cl.options.self_path = value();
        } else if (arg == "--critical") {
            cl.options.rules.AddCritical(value());
        } else if (arg == "--once") {
            cl.options.rules.AddOnce(value());
        } else if (arg == "--exclude") {
            cl.options.rules.AddExclude(value());
        } else if (arg == "--rules") {
            // LoadFile throws for an unreadable file or a bad line; rethrowing it as UsageError
            // gives exit status 2 and the usage message.
            std::string file = value();
            try {
                cl.options.rules.LoadFile(file);
            } catch (const std::exception& e) {
                throw UsageError{e.what()};
            }
        } else if (arg == "--threads") {
            // The count is bounded by 1 and 256 through ParseNumberOption.
            cl.options.threads = static_cast<unsigned>(ParseNumberOption(arg, value(), 1, 256));
        } else if (arg == "--quiet") {
            cl.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else {
            positional.push_back(arg);
        }
    }
    // With --help the positional count is not checked, so "tavrune-publish --help" works alone.
    if (cl.help) {
        return cl;
    }
    if (positional.size() != 2) {
        throw UsageError{"expected GAME_DIR and SERVER_ROOT"};
    }
    cl.options.game_dir = positional[0];
    cl.options.server_root = positional[1];
    return cl;
}

// Decimal megabytes with one decimal: 2,500,000 bytes gives "2.5 MB".
std::string Megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // Declared outside the try so the parsed options stay available for the rest of main.
    CommandLine cl;
    try {
        cl = ParseCommandLine(argc, argv);
    } catch (const UsageError& e) {
        PrintUsageError("tavrune-publish", e);
        return kExitUsage;
    }
    if (cl.help) {
        std::cout << kHelp;
        return 0;
    }

    // Progress in place on a terminal only; logs and pipes get the summary alone.
    const bool show_progress = !cl.quiet && ::isatty(STDERR_FILENO);
    // "\r" returns to the start of the line, and the trailing spaces overwrite what is left of a
    // longer previous line.
    auto progress = [](const tavrune::PublishProgress& p) {
        std::fprintf(stderr, "\r%zu/%zu files, %s read, %zu compressed   ", p.files_done,
                     p.files_total, Megabytes(p.bytes_read).c_str(), p.changed);
        std::fflush(stderr);
    };
    try {
        tavrune::PublishSummary s =
            show_progress ? tavrune::Publish(cl.options, progress) : tavrune::Publish(cl.options);
        if (show_progress) {
            // Ends the line that the progress display kept rewriting, so the summary starts on a
            // fresh line.
            std::fputs("\n", stderr);
        }
        // The rate counts only input that was compressed, in megabytes per second, and is 0 when
        // no time was measured. Example: 50,000,000 bytes in 2 s gives 25.0 MB/s.
        double rate = s.seconds > 0 ? static_cast<double>(s.compressed_in) / 1e6 / s.seconds : 0;
        std::printf(
            "Published %zu files: %s in, %s out; %zu changed, %zu reused, %zu removed; "
            "%.2f s (%.1f MB/s compressed)%s\n",
            s.files, Megabytes(s.bytes_in).c_str(), Megabytes(s.bytes_out).c_str(), s.changed,
            s.reused, s.removed, s.seconds, rate,
            s.manifest_written ? "" : "; files.xml unchanged");
        return 0;
    } catch (const tavrune::PublishError& e) {
        if (show_progress) {
            std::fputs("\n", stderr);
        }
        std::cerr << "tavrune-publish: " << e.what() << "\n";
        // Each detail, such as one refused name, goes on its own indented line under the message.
        for (const auto& line : e.details()) {
            std::cerr << "  " << line << "\n";
        }
        // Refused names get their own status so scripts can tell them apart from I/O failures.
        return e.kind() == tavrune::PublishError::Kind::kRefusedNames ? kExitRefusedNames
                                                                      : kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << "tavrune-publish: " << e.what() << "\n";
        return kExitFailed;
    }
}
