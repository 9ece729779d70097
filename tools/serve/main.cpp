// tavrune-serve: the update server for the Tavrune launcher.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "command_line.h"
#include "update_server.h"

namespace {

using tavrune::OptionValue;
using tavrune::ParseNumberOption;
using tavrune::PrintUsageError;
using tavrune::UsageError;

// Exit codes as listed in the help text; success returns 0 directly.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kHelp = R"(Usage: tavrune-serve SERVER_ROOT [options]

Serves a server root made by tavrune-publish to the Tavrune launcher:
  GET/HEAD /PATH         any file under SERVER_ROOT (files.xml, PATH.bz2 streams, news pages)
  POST /download.php     form field "files": bzip2 list of names joined by "*"; the reply is
                         their bzip2 streams back to back, or "Missing NAME" for the first
                         name that is not there
Nothing outside SERVER_ROOT is served (no "..", symbolic links must stay inside).

Options:
  --listen ADDR:PORT     address to listen on (default 127.0.0.1:8080; port 0 picks a free
                         port; IPv6 as [::1]:8080)
  --tls-cert FILE        serve HTTPS with this certificate (PEM) ...
  --tls-key FILE         ... and this private key (PEM)
  --threads N            connections served at once (default 16)
  --max-body BYTES       largest request body (default 8388608)
  --quiet                no access log
  --help                 show this text

Limits of a batched request: the decompressed list at most 16 MiB and 262144 names.
One access-log line per request goes to standard error. SIGINT or SIGTERM stop the server.
Exit status: 0 stopped by a signal, 1 failed, 2 wrong usage.
)";

// Splits at the last colon so IPv6 hosts keep theirs: "[::1]:8080" has its last colon at index 5,
// giving host "::1" once the brackets are dropped, and port 8080. A leading colon, as in ":8080",
// is refused for lack of a host.
void ParseListen(const std::string& text, tavrune::ServerConfig& config) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw UsageError{"--listen needs ADDR:PORT"};
    }
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    config.host = host;
    config.port = static_cast<int>(ParseNumberOption("--listen", text.substr(colon + 1), 0, 65535));
}

// Returns false when help is asked for and throws UsageError on bad input; the first argument not
// starting with "-" (a lone "-" included) is the root, and a second one is refused.
bool ParseCommandLine(int argc, char** argv, tavrune::ServerConfig& config) {
    bool have_root = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&] { return OptionValue(argc, argv, i); };
        if (arg == "--help" || arg == "-h") {
            return false;
        } else if (arg == "--listen") {
            ParseListen(value(), config);
        } else if (arg == "--tls-cert") {
            config.tls_cert = value();
        } else if (arg == "--tls-key") {
            config.tls_key = value();
        } else if (arg == "--threads") {
            config.threads = static_cast<unsigned>(ParseNumberOption(arg, value(), 1, 1024));
        } else if (arg == "--max-body") {
            config.max_body = ParseNumberOption(arg, value(), 1024, 1ul << 30);
        } else if (arg == "--quiet") {
            config.access_log = false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else if (!have_root) {
            config.root = arg;
            have_root = true;
        } else {
            throw UsageError{"unexpected argument " + arg};
        }
    }
    if (!have_root) {
        throw UsageError{"expected SERVER_ROOT"};
    }
    // Certificate and key only make sense as a pair; UpdateServer switches to TLS when either is
    // set.
    if (config.tls_cert.empty() != config.tls_key.empty()) {
        throw UsageError{"--tls-cert and --tls-key go together"};
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    tavrune::ServerConfig config;
    try {
        if (!ParseCommandLine(argc, argv, config)) {
            std::cout << kHelp;
            return 0;
        }
    } catch (const UsageError& e) {
        PrintUsageError("tavrune-serve", e);
        return kExitUsage;
    }

    // The signals are taken by sigwait below; every thread started from here inherits the
    // mask. Broken connections must not kill the process.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before any thread exists, so no worker can receive SIGINT or SIGTERM and end the
    // process by the default action; only sigwait consumes them.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // With SIGPIPE ignored, a write to a closed connection fails with an error instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);

    try {
        tavrune::UpdateServer server(config);
        server.Bind();
        std::printf("listening on %s\n", server.Url().c_str());
        std::fflush(stdout);
        // Becomes false only if Run returns false, which is the one path to the "stopped
        // unexpectedly" exit.
        std::atomic<bool> ran{true};
        std::atomic<bool> finished{false};
        std::thread serving([&] {
            ran = server.Run();
            finished = true;
            // Wake the waiting main thread when serving ended on its own.
            ::kill(::getpid(), SIGTERM);
        });
        int signal_number = 0;
        // Returns for an outside signal or for the SIGTERM the serving thread sends itself once
        // Run returns.
        sigwait(&stop_signals, &signal_number);
        // A stop that comes before the accept loop has started is lost: repeat it until
        // the loop has ended.
        while (!finished) {
            // finished is set only after Run has returned, so this polls until the serving thread
            // is really done.
            server.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        serving.join();
        if (!ran) {
            std::cerr << "tavrune-serve: the server stopped unexpectedly\n";
            return kExitFailed;
        }
        std::cerr << "tavrune-serve: stopped\n";
        return 0;
    } catch (const std::exception& e) {
        // Failures of construction or Bind, such as an unloadable certificate or an address that
        // cannot be bound, land here with status 1.
        std::cerr << "tavrune-serve: " << e.what() << "\n";
        return kExitFailed;
    }
}
