// Prints the publisher's throughput next to bzip2 -9 on the same data, and the batched
// download's throughput next to plain GETs of the same streams (loopback).
#include <bzlib.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so that each child inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// Number of times each serving test repeats the full set of streams.
constexpr int kRounds = 5;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The child gets /dev/null as stdin and stderr and out_fd as stdout; posix_spawnp searches PATH,
// so a bare name such as "bzip2" works.
pid_t Spawn(const std::vector<std::string>& argv, int out_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pointers refer to argv's strings, which outlive the spawn call.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Discards the child's output and returns its exit code, or -1 if it did not exit normally.
int Run(const std::vector<std::string>& argv) {
    int null_fd = ::open("/dev/null", O_WRONLY);
    pid_t pid = Spawn(argv, null_fd);
    ::close(null_fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Half the files look like game data (tables of a few symbols), half are nearly random.
std::vector<std::string> MakeGame(const fs::path& game, std::size_t megabytes) {
    // Fixed seed, so every run builds identical files.
    std::mt19937 random(42);
    std::vector<std::string> names;
    std::size_t total = megabytes << 20;
    std::size_t written = 0;
    for (int i = 0; written < total; ++i) {
        // Sizes cycle through 64 KiB << (i % 6): 64, 128, 256, 512, 1024 and 2048 KiB (i = 3 gives
        // 512 KiB), and the last file is trimmed to what remains.
        std::size_t size = std::min<std::size_t>(total - written, 64 * 1024 << (i % 6));
        std::string data(size, '\0');
        // Even-indexed files are compressible and odd-indexed ones nearly random.
        bool compressible = i % 2 == 0;
        for (auto& c : data) {
            unsigned r = random();
            // The literal holds 14 characters, so r % 14 never reaches its terminating NUL; random
            // files take the low byte of each draw.
            c = compressible ? static_cast<char>("etaoin shrdlu\n"[r % 14]) : static_cast<char>(r);
        }
        // Files are spread over data0..data3 by index.
        std::string name = "data" + std::to_string(i % 4) + "/file" + std::to_string(i) + ".dat";
        fs::create_directories(game / fs::path(name).parent_path());
        std::ofstream(game / name, std::ios::binary).write(data.data(), data.size());
        names.push_back(name);
        written += size;
    }
    return names;
}

// Starts the serving executable on an ephemeral loopback port and learns its URL from the first
// line it prints.
class Server {
  public:
    explicit Server(const fs::path& root) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ =
            Spawn({TAVRUNE_SERVE_EXE, root.string(), "--listen", "127.0.0.1:0", "--quiet"}, fds[1]);
        ::close(fds[1]);
        std::string line;
        char c;
        pollfd pfd{fds[0], POLLIN, 0};
        // Reads one byte at a time up to the newline, giving up when nothing arrives for 10
        // seconds.
        while (::poll(&pfd, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(fds[0]);
        // If the line holds no "http", find returns npos and substr throws std::out_of_range,
        // which main reports as a failure.
        url_ = line.substr(line.find("http"));
    }
    // Stops the server and reaps it, so no process outlives the bench.
    ~Server() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& url() const { return url_; }

  private:
    pid_t pid_;
    std::string url_;
};

// libcurl write callback: it only counts bytes, and returning the full size lets the transfer
// continue.
std::size_t CountBytes(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

// One easy handle is reused for every request; it returns the number of body bytes received and
// throws on any transfer error or after 120 s.
std::size_t Fetch(CURL* curl, const std::string& url, const std::string* post_body) {
    std::size_t bytes = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CountBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    if (post_body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(post_body->size()));
    } else {
        // Switches the handle back to GET after an earlier POST on the same handle.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (curl_easy_perform(curl) != CURLE_OK) {
        throw std::runtime_error("transfer failed: " + url);
    }
    return bytes;
}

// Builds the batch request body: the names with backslashes and ".bz2", joined by '*', then
// bzip2-compressed and URL-escaped after "files=". {"data0/file0.dat", "data1/file1.dat"} gives
// "data0\file0.dat.bz2*data1\file1.dat.bz2" before compression.
std::string BatchBody(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        std::string backslashed = name;
        for (auto& c : backslashed) {
            if (c == '/') c = '\\';
        }
        list += backslashed + ".bz2*";
    }
    // Drops the trailing '*' left after the last name.
    list.pop_back();
    // bzip2's worst-case output bound: 1% more than the input plus 600 bytes.
    unsigned capacity = static_cast<unsigned>(list.size() * 1.01 + 1) + 600;
    std::string compressed(capacity, '\0');
    BZ2_bzBuffToBuffCompress(compressed.data(), &capacity, list.data(),
                             static_cast<unsigned>(list.size()), 9, 0, 0);
    // The compressor stores the real compressed length in capacity.
    compressed.resize(capacity);
    char* escaped = curl_easy_escape(nullptr, compressed.data(), static_cast<int>(capacity));
    std::string body = std::string("files=") + escaped;
    curl_free(escaped);
    return body;
}

// Prints one aligned result line with decimal megabytes per second.
void Report(const char* what, double megabytes, double seconds) {
    std::printf("  %-44s %8.1f MB in %6.2f s = %8.1f MB/s\n", what, megabytes, seconds,
                megabytes / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    // Size of the generated game in MiB, default 48, accepted only from 1 to 2048.
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 48;
    if (megabytes == 0 || megabytes > 2048) {
        std::fprintf(stderr, "usage: tavrune_bench_publish [MEGABYTES 1..2048]\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The process id in the folder name keeps concurrent runs apart.
    fs::path dir =
        fs::temp_directory_path() / ("tavrune-bench-publish-" + std::to_string(::getpid()));
    fs::path game = dir / "game";
    fs::path root = dir / "root";
    try {
        std::vector<std::string> names = MakeGame(game, megabytes);
        // MiB to decimal MB: 48 MiB is 50.3 MB.
        const double input_mb = static_cast<double>(megabytes << 20) / 1e6;
        std::printf("Data: %zu files, %.1f MB (half text-like, half random), %u processors\n",
                    names.size(), input_mb, std::max(1u, std::thread::hardware_concurrency()));

        std::printf("Publishing (bzip2 level 9):\n");
        auto start = Clock::now();
        // Only the first publication must succeed; it creates the streams that the serving tests
        // below read.
        if (Run({TAVRUNE_PUBLISH_EXE, game.string(), root.string(), "--quiet"}) != 0) {
            throw std::runtime_error("tavrune-publish failed");
        }
        Report("tavrune-publish, first publication", input_mb, Seconds(start));
        start = Clock::now();
        // Publishing again into the same root measures the run where nothing changed.
        Run({TAVRUNE_PUBLISH_EXE, game.string(), root.string(), "--quiet"});
        Report("tavrune-publish, unchanged (digests only)", input_mb, Seconds(start));
        start = Clock::now();
        // A separate root, so the single-threaded run starts from nothing, like the first
        // publication.
        Run({TAVRUNE_PUBLISH_EXE, game.string(), (dir / "root1").string(), "--quiet", "--threads",
             "1"});
        Report("tavrune-publish --threads 1", input_mb, Seconds(start));
        start = Clock::now();
        // Baseline: one bzip2 process per file, one at a time, with the compressed output
        // discarded.
        for (const auto& name : names) {
            Run({"bzip2", "-9", "-k", "-c", (game / name).string()});
        }
        Report("bzip2 -9, file by file, one process", input_mb, Seconds(start));

        // Sums the sizes of the published streams; one batch reply must be exactly this long.
        std::uintmax_t stream_bytes = 0;
        for (const auto& name : names) {
            stream_bytes += fs::file_size(root / (name + ".bz2"));
        }
        const double stream_mb = static_cast<double>(stream_bytes) / 1e6;
        std::printf("Serving %.1f MB of streams on loopback (%d rounds each):\n", stream_mb,
                    kRounds);
        Server server(root);
        CURL* curl = curl_easy_init();
        std::string body = BatchBody(names);
        start = Clock::now();
        for (int round = 0; round < kRounds; ++round) {
            if (Fetch(curl, server.url() + "download.php", &body) != stream_bytes) {
                throw std::runtime_error("batch reply has the wrong length");
            }
        }
        // Each round moves every stream once, so the total is kRounds times the stream size.
        Report("POST download.php, all files in one batch", kRounds * stream_mb, Seconds(start));
        start = Clock::now();
        // Reusing the same easy handle lets libcurl keep the connection open between requests.
        for (int round = 0; round < kRounds; ++round) {
            for (const auto& name : names) {
                Fetch(curl, server.url() + name + ".bz2", nullptr);
            }
        }
        Report("GET of each stream (keep-alive)", kRounds * stream_mb, Seconds(start));
        curl_easy_cleanup(curl);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        // The Server object in the try block has already been stopped by its destructor during
        // unwinding, so only the folder is left to remove.
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
