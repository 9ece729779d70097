#pragma once
// Helpers shared by the engine benchmarks: timing, settings from the environment, a test
// tree on disk, an update server in a process of its own, and a silent UI sink.

#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tavrune/ui_sink.h"

namespace tavrune::bench {

inline long EnvOr(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : fallback;
}

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command (the baselines) and returns its wall time; aborts when it fails.
inline double TimeCommand(const std::string& command) {
    double seconds = 0;
    int status = 0;
    seconds = Seconds([&] { status = std::system(command.c_str()); });
    if (status != 0) {
        std::fprintf(stderr, "baseline command failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds;
}

inline long MaxRssKiB(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// A folder under /tmp (or $TAVRUNE_BENCH_DIR), removed at the end.
class BenchDir {
  public:
    BenchDir() {
        const char* base = std::getenv("TAVRUNE_BENCH_DIR");
        std::string pattern =
            (std::filesystem::path(base ? base : "/tmp") / "tavrune-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::exit(1);
        path_ = pattern;
    }
    ~BenchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// An HTTP server on 127.0.0.1 in a forked process, so that its memory and CPU do not count
// for the measured process. Fork before starting any thread.
class ServerProcess {
  public:
    explicit ServerProcess(const std::function<void(httplib::Server&)>& routes) {
        int fds[2];
        if (::pipe(fds) != 0) std::exit(1);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            httplib::Server server;
            routes(server);
            const int port = server.bind_to_any_port("127.0.0.1");
            if (::write(fds[1], &port, sizeof(port)) != sizeof(port)) std::_Exit(1);
            ::close(fds[1]);
            server.listen_after_bind();
            std::_Exit(0);
        }
        ::close(fds[1]);
        if (::read(fds[0], &port_, sizeof(port_)) != sizeof(port_)) std::exit(1);
        ::close(fds[0]);
    }
    ~ServerProcess() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Applies nothing and shows nothing: the engine's hand-overs cost what a sink costs.
class QuietSink : public UiSink {
  public:
    void ApplyDisplay(const DisplayUpdate&) override {}
    void ApplyButtons(bool) override {}
    void SetStatusIndex(int) override {}
    void SetLabelsVisible(bool) override {}
    void SetTaskbarState(TaskbarState) override {}
    std::int64_t TotalBarMaximum() override { return 100; }
    void ShowMessage(const UiText& text, const UiText& caption, MessageIcon) override {
        std::fprintf(stderr, "message: %s / %s\n", caption.Resolve({}).c_str(),
                     text.Resolve({}).c_str());
    }
    void ShowError(const std::string& message) override {
        std::fprintf(stderr, "error: %s\n", message.c_str());
    }
    void Close() override {}
    void EndProcess(int) override {}
    void RequestQuit() override {}
    void PostCheckerIndex(std::int64_t) override {}
    void ShowCheckerIndex(std::int64_t) override {}
};

}  // namespace tavrune::bench
