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
#include "tavrune/string_table.h"
#include "tavrune/text_convert.h"
#include "ui_dispatcher.h"

namespace tavrune::cli {
namespace {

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
        case RunOutcome::NotChecked: return kExitNotChecked;
        case RunOutcome::ErrorRaised:
        case RunOutcome::Running: break;
    }
    return kExitRunError;
}

// Makes `dir` the working directory, creating it when missing: the engine resolves the
// manifest's paths against the working directory.
bool EnterInstallation(const std::string& dir, std::string& error) {
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code) {
        error = "cannot create the installation folder '" + dir + "': " + code.message();
        return false;
    }
    if (::chdir(dir.c_str()) != 0) {
        error = "cannot enter the installation folder '" + dir + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

// data.dat: the timestamp of the last applied update (8 bytes, little-endian double).
double ReadLastTimestamp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char bytes[8] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    return TimestampToDouble(bits);
}

int Run(const Options& options) {
    UiDispatcher dispatcher;
    std::unique_ptr<HeadlessOutput> output;
    if (options.json) {
        output = std::make_unique<JsonOutput>(stdout);
    } else {
        output = std::make_unique<TerminalOutput>(stdout, ::isatty(STDOUT_FILENO) == 1);
    }
    HeadlessSink sink(dispatcher, LanguageBlock(BuiltInStringTable(), options.language), *output);

    DownloadSettings settings;
    settings.BaseUrl = FromUtf8(options.baseUrl.value_or(""));
    settings.ClientExe = FromUtf8(options.clientExe);
    settings.FullCheck = options.fullCheck;
    settings.Sink = &sink;
    settings.SkipPeerVerify = options.insecurePeer;
    settings.SkipHostVerify = options.insecureHost;
    settings.LauncherDir = ".";
    double lastTimestamp = ReadLastTimestamp(DataFilePath(settings.LauncherDir, settings.ClientExe));

    TDownloaderThread thread(true, settings, lastTimestamp);
    thread.SetOnTerminate([&dispatcher] { dispatcher.Quit(); });
    thread.Start();
    dispatcher.RunUntilQuit();
    thread.WaitFor();

    const int code = ExitCodeOf(thread.Outcome(), sink);
    sink.Exit(code);
    return code;
}

}  // namespace
}  // namespace tavrune::cli

int main(int argc, char** argv) {
    using namespace tavrune::cli;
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
    if (!options->baseUrl) {
        std::fprintf(stderr, "%s: --base-url is required\nTry '%s --help'.\n", program.c_str(),
                     program.c_str());
        return kExitUsage;
    }
    if (!EnterInstallation(options->dir, error)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
        return kExitUsage;
    }
    return Run(*options);
}
