// tavrune-update: one update run of an installation folder, without a window.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "headless_sink.h"
#include "options.h"
#include "outputs.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/settings/settings.h"
#include "tavrune/string_table.h"
#include "tavrune/text_convert.h"
#include "ui_dispatcher.h"

namespace tavrune::cli {
namespace {

// The sink's flags take precedence over the engine's outcome: a quit beats a close, and a close
// beats the outcome. For example, a Fetched outcome with a close request gives 7, not 0.
// ErrorRaised, Stopped and Running all fall through to the run-error code 5.
int ExitCodeOf(RunOutcome outcome, const HeadlessSink& sink) {
    if (sink.QuitRequested()) return kExitSelfUpdated;
    if (sink.CloseRequested()) return kExitFetchFailed;
    switch (outcome) {
        case RunOutcome::UpToDate:
        case RunOutcome::Fetched: return kExitUpToDate;
        case RunOutcome::TransferFailed: return kExitTransferFailed;
        case RunOutcome::ManifestRejected: return kExitManifestRejected;
        case RunOutcome::SelfUpdated: return kExitSelfUpdated;
        case RunOutcome::SelfUpdateFailed: return kExitSelfUpdateFailed;
        case RunOutcome::FetchFailed: return kExitFetchFailed;
        case RunOutcome::DigestMismatch: return kExitDigestMismatch;
        case RunOutcome::ErrorRaised:
        case RunOutcome::Stopped:
        case RunOutcome::Running: break;
    }
    return kExitRunError;
}

// Makes `dir` the working directory, creating it when missing: the engine resolves the
// manifest's paths against the working directory.
bool EnterInstallation(const std::string& dir, std::string& error) {
    // This is the non-throwing overload. A folder that already exists leaves code clear, so it is
    // not an error.
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code) {
        error = "cannot create the installation folder '" + dir + "': " + code.message();
        return false;
    }
    // Entered only after creation succeeded. The errno text is taken right after the failing
    // chdir, before anything else can change it.
    if (::chdir(dir.c_str()) != 0) {
        error = "cannot enter the installation folder '" + dir + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

// Runs the engine on its own thread while this thread serves as the UI thread through the
// dispatcher. The exit code is derived once both have finished.
int Run(const Options& options, const StoredStrings& stored,
        std::vector<std::string> restartArguments) {
    UiDispatcher dispatcher;
    std::unique_ptr<HeadlessOutput> output;
    if (options.json) {
        output = std::make_unique<JsonOutput>(stdout);
    } else {
        // The terminal output draws its rewritten progress line only when standard output is a
        // terminal. Otherwise it prints plain status lines.
        output = std::make_unique<TerminalOutput>(stdout, ::isatty(STDOUT_FILENO) == 1);
    }
    HeadlessSink sink(dispatcher, LanguageBlock(BuiltInStringTable(), options.language), *output);

    DownloadSettings settings;
    // Command-line values override the addresses stamped into the executable. They are converted
    // from UTF-8 to the engine's string type.
    settings.BaseUrl = options.baseUrl ? FromUtf8(*options.baseUrl) : stored.BaseUrl;
    settings.ClientExe = options.clientExe ? FromUtf8(*options.clientExe) : stored.ClientExe;
    settings.FullCheck = options.fullCheck;
    settings.Sink = &sink;
    settings.SkipPeerVerify = options.insecurePeer;
    settings.SkipHostVerify = options.insecureHost;
    // "." is the installation folder, because main has already made it the working directory.
    settings.LauncherDir = ".";
    settings.RestartArguments = std::move(restartArguments);
    double lastTimestamp = 0.0;
    try {
        // An unreadable data.dat stops the run with exit code 1 before the engine thread is
        // started.
        lastTimestamp = ReadLastTimestamp(DataFilePath(settings.LauncherDir, settings.ClientExe));
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "tavrune-update: %s\n", error.what());
        return kExitSettings;
    }

    TDownloaderThread thread(true, settings, lastTimestamp);
    // The callback is set before Start, so the dispatcher loop is quit even if the thread ends at
    // once. RunUntilQuit then returns and WaitFor joins the thread.
    thread.SetOnTerminate([&dispatcher] { dispatcher.Quit(); });
    thread.Start();
    dispatcher.RunUntilQuit();
    thread.WaitFor();

    const int code = ExitCodeOf(thread.Outcome(), sink);
    // Still on the main thread, the UI thread, as the header asks, so the exit event is the last
    // one written.
    sink.Exit(code);
    return code;
}

}  // namespace
}  // namespace tavrune::cli

// Runs in order: parse, then help and version, then the stamped strings, then the folder, then the
// run. Help and version therefore work even when the stamped settings cannot be read.
int main(int argc, char** argv) {
    using namespace tavrune;
    using namespace tavrune::cli;
    // Only the file name of argv[0] is used in messages and in the usage text.
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string()
                                          : "tavrune-update";
    std::string error;
    const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), error.c_str(),
                     program.c_str());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(UsageText(program).c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("%s %s\n", program.c_str(), TAVRUNE_VERSION);
        return 0;
    }
    // The addresses stamped into this executable are the defaults of the command line.
    StoredStrings stored;
    try {
        stored = ReadOwnStoredStrings();
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
        return kExitSettings;
    }
    // The folder is entered before current_path is read below, so the restart arguments carry its
    // absolute path.
    if (!EnterInstallation(options->dir, error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return kExitUsage;
    }
    // A replacement of this program starts in the installation folder with the same options.
    std::vector<std::string> restart = RestartArguments(
        std::vector<std::string>(argv + 1, argv + argc), std::filesystem::current_path().string());
    return Run(*options, stored, std::move(restart));
}
