// Full check throughput: the engine's CheckFiles (every file digested, one checker per
// processor) against md5sum run on two processes over the same tree.
//   TAVRUNE_BENCH_FILES (400), TAVRUNE_BENCH_FILE_KIB (512), TAVRUNE_BENCH_DIR (/tmp)

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "bench_common.h"
#include "tavrune/digest.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/text_convert.h"

using namespace tavrune;

int main() {
    const long files = bench::EnvOr("TAVRUNE_BENCH_FILES", 400);
    // KiB to bytes: 512 gives 524,288.
    const long fileBytes = bench::EnvOr("TAVRUNE_BENCH_FILE_KIB", 512) * 1024;
    bench::BenchDir dir;
    std::filesystem::current_path(dir.Path());

    std::vector<File> manifest;
    // One word more than fileBytes / 8, so the block covers fileBytes even when it is not a
    // multiple of 8 (524,288 bytes use 65,537 words); only fileBytes are written.
    std::vector<std::uint64_t> block(static_cast<std::size_t>(fileBytes / 8 + 1));
    std::uint64_t state = 88172645463325252ull;
    for (long i = 0; i < files; ++i) {
        // The block is regenerated for each file, so no two files share content.
        for (auto& word : block) {  // xorshift: incompressible, cheap
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        // Files are spread over twenty folders by index: file 45 goes to d5/f45.bin.
        const std::string folder = "d" + std::to_string(i % 20);
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/f" + std::to_string(i) + ".bin";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A short write ends the bench with exit status 1.
        if (::write(fd, block.data(), static_cast<std::size_t>(fileBytes)) != fileBytes) return 1;
        ::close(fd);
        Md5Context md5;
        Md5Digest digest{};
        md5.Init();
        // The expected digest is computed over exactly the bytes written to disk.
        md5.Update(block.data(), static_cast<std::size_t>(fileBytes));
        md5.Final(digest);
        // Manifest paths use backslashes, matching the publisher's format.
        File entry(false, false, FromUtf8(folder + "\\f" + std::to_string(i) + ".bin"),
                   HashToHex(digest), 1000, 0);
        manifest.push_back(entry);
    }
    const double megabytes = static_cast<double>(files) * static_cast<double>(fileBytes) / 1e6;

    bench::QuietSink sink;
    DownloadSettings settings;
    settings.BaseUrl = u"http://127.0.0.1:1/";
    settings.Sink = &sink;
    double last = 0;
    double best = 1e9, bestBaseline = 1e9;
    for (int round = 0; round < 2; ++round) {  // the first round also warms the page cache
        // Baseline: two md5sum processes at a time, 64 files per invocation, output discarded.
        bestBaseline = std::min(
            bestBaseline,
            bench::TimeCommand("find . -type f -print0 | xargs -0 -P2 -n 64 md5sum > /dev/null"));
        TDownloaderThread thread(true, settings, last);
        std::vector<File> list = manifest;
        best = std::min(best, bench::Seconds([&] { thread.CheckFiles(list, false, 0.0); }));
        // Every entry that passed the check is expected to have been taken out of the list, so
        // anything left counts as a failure.
        if (!list.empty()) {
            std::fprintf(stderr, "the check left %zu entries\n", list.size());
            return 1;
        }
    }
    // hardware_concurrency may return 0, so at least 1 is printed.
    std::printf("full check: %ld files, %.1f MB, %u checker threads (page cache warm)\n", files,
                megabytes, std::max(1u, std::thread::hardware_concurrency()));
    std::printf("  engine CheckFiles          %7.3f s  %8.1f MB/s\n", best, megabytes / best);
    std::printf("  md5sum, 2 processes        %7.3f s  %8.1f MB/s\n", bestBaseline,
                megabytes / bestBaseline);
    std::printf("  engine / baseline          %7.2f\n", bestBaseline / best);
    // Leaves the bench folder so BenchDir can remove it.
    std::filesystem::current_path("/");
    return 0;
}
