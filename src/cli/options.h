#pragma once
// The command line of the headless front end.

#include <optional>
#include <string>
#include <vector>

namespace tavrune::cli {

// Exit codes of tavrune-update (also listed by --help and in the README).
enum ExitCode : int {
    kExitUpToDate = 0,         // every file up to date or fetched
    kExitBadAddress = 1,       // the base address does not end with "/"
    kExitSettings = 1,         // the stored settings or data.dat cannot be read
    kExitUsage = 2,            // bad command line, or the installation folder is unusable
    kExitTransferFailed = 3,   // the manifest could not be fetched
    kExitManifestRejected = 4, // the manifest is not valid XML or holds a <timestamp> element
    kExitRunError = 5,         // an error was raised during the run (bad hash, data.dat, ...)
    kExitSelfUpdateFailed = 6, // the new launcher was not fetched or did not match its digest
    kExitFetchFailed = 7,      // a game file could not be fetched
    kExitSelfUpdated = 8,      // this program is being replaced; the new one starts by itself
    kExitDigestMismatch = 9,   // a fetched file did not match its digest; fetched again next time
};

struct Options {
    std::optional<std::string> baseUrl;    // default: the stored settings
    std::optional<std::string> clientExe;  // default: the stored settings
    std::string dir = ".";
    bool fullCheck = false;
    int language = 0;
    bool insecurePeer = false;
    bool insecureHost = false;
    bool json = false;
    bool help = false;
    bool version = false;
};

// Parses argv; on a bad command line returns nullopt and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string UsageText(const std::string& program);

// The command line for a new copy of this program: the same arguments, with the
// installation folder given as the absolute `dir` (the copy starts inside it).
std::vector<std::string> RestartArguments(const std::vector<std::string>& args,
                                          const std::string& dir);

}  // namespace tavrune::cli
