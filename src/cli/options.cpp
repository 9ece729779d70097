/*
 * Parses the headless front end's command line, builds the argument list for a restarted copy, and
 * holds the help text. ParseOptions walks the arguments once. Valued options accept "--name value"
 * or "--name=value", and flags reject a value. The first problem found stops parsing, sets error
 * and returns nullopt. A repeated valued option keeps its last value.
 */
#include "options.h"

namespace tavrune::cli {

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
            name = arg.substr(0, arg.find('='));
            inlineValue = arg.substr(arg.find('=') + 1);
        }
        // Without an inline value, the next argument is consumed by advancing the loop index,
        // whatever it looks like. "--dir --json" takes "--json" as the folder. An inline value
        // counts even when empty, as in "--dir=".
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            error = "option " + name + " needs a value";
            return std::nullopt;
        };
        // "--json=1" is an error rather than a set flag, because flags take no value.
        auto flag = [&](bool& target) {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };

        if (name == "--base-url") {
            // The optional is assigned and then tested. A missing value leaves baseUrl empty and
            // aborts the parse.
            if (!(options.baseUrl = value())) return std::nullopt;
        } else if (name == "--client-exe") {
            const auto v = value();
            if (!v) return std::nullopt;
            options.clientExe = *v;
        } else if (name == "--dir") {
            const auto v = value();
            if (!v) return std::nullopt;
            options.dir = *v;
        } else if (name == "--language") {
            const auto v = value();
            if (!v) return std::nullopt;
            // Only the exact strings "0" and "100" pass, so std::stoi below cannot throw. "00" and
            // " 0" are rejected.
            if (*v != "0" && *v != "100") {
                error = "--language takes 0 (English) or 100 (Arabic), not '" + *v + "'";
                return std::nullopt;
            }
            options.language = std::stoi(*v);
        } else if (name == "--full-check") {
            if (!flag(options.fullCheck)) return std::nullopt;
        } else if (name == "--insecure-peer") {
            if (!flag(options.insecurePeer)) return std::nullopt;
        } else if (name == "--insecure-host") {
            if (!flag(options.insecureHost)) return std::nullopt;
        } else if (name == "--json") {
            if (!flag(options.json)) return std::nullopt;
        } else if (name == "--help" || name == "-h") {
            if (!flag(options.help)) return std::nullopt;
        } else if (name == "--version") {
            if (!flag(options.version)) return std::nullopt;
        } else {
            // The whole argument is quoted, including any "=value" part.
            error = "unknown argument '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

// Removes every "--dir X" pair and every "--dir=X" argument, then appends "--dir" with the
// absolute folder. ["--json", "--dir", "x"] with "/abs/x" becomes ["--json", "--dir", "/abs/x"].
// As in ParseOptions, the word after "--dir" is always taken as its value.
std::vector<std::string> RestartArguments(const std::vector<std::string>& args,
                                          const std::string& dir) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dir" && i + 1 < args.size()) {
            ++i;  // replaced below
        } else if (!args[i].starts_with("--dir=")) {
            result.push_back(args[i]);
        }
    }
    result.push_back("--dir");
    result.push_back(dir);
    return result;
}

// The exit codes listed here must stay in step with the ExitCode values in options.h. Codes 1 and
// 8 cover more than one case there.
std::string UsageText(const std::string& program) {
    return "Usage: " + program + R"( [options]
Brings a Tavrune installation up to date from its update server, without a window.

Options:
  --base-url URL       the update server's base address; must end with "/"
                       (default: the address stamped into this program)
  --client-exe PATH    the game client, relative to the installation folder
                       (default: the stamped path); data.dat lies in its folder
  --dir DIR            the installation folder (default: the current folder; created
                       when missing)
  --full-check         verify every present file by its digest, not by its timestamp
  --language 0|100     the language of the texts: 0 English (default), 100 Arabic
  --insecure-peer      do not verify the server's certificate chain
  --insecure-host      do not compare the server's host name with its certificate
  --json               one JSON object per line on standard output for every event
  --help               show this text
  --version            show the version

Exit codes:
  0  every file is up to date or was fetched
  1  the base address does not end with "/", or the stored settings or data.dat
     cannot be read
  2  bad command line, or the installation folder cannot be used
  3  the manifest could not be fetched
  4  the manifest was rejected (not valid XML, or a <timestamp> element)
  5  an error was raised during the run (a bad hash or timestamp, data.dat not writable)
  6  the self-update failed (the new launcher was not fetched or did not match)
  7  a game file could not be fetched
  8  this program is being replaced by a newer one, which then starts by itself
  9  a fetched file did not match its digest (it is fetched again next time)
)";
}

}  // namespace tavrune::cli
