// Quick check of a large installation (every file trusted by its timestamp after an
// existence test) against a plain stat of every file.
//   TAVRUNE_BENCH_QUICK_FILES (100000), TAVRUNE_BENCH_DIR (/tmp)

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "bench_common.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/text_convert.h"

using namespace tavrune;

int main() {
    // The default is 100,000 files, overridable from the environment.
    const long files = bench::EnvOr("TAVRUNE_BENCH_QUICK_FILES", 100'000);
    bench::BenchDir dir;
    std::filesystem::current_path(dir.Path());

    std::vector<File> manifest;
    std::vector<std::string> paths;
    manifest.reserve(static_cast<std::size_t>(files));
    const std::string hash(32, '0');
    for (long i = 0; i < files; ++i) {
        // Folders are data{i % 100}/sub{i % 7}: file 123 goes to data23/sub4.
        const std::string folder =
            "data" + std::to_string(i % 100) + "/sub" + std::to_string(i % 7);
        // Since 100 and 7 share no factor, indices 0..699 already produce all 700 folder pairs, so
        // folders are created only for those and later files reuse them.
        if (i < 700) std::filesystem::create_directories(folder);
        const std::string path = folder + "/file" + std::to_string(i) + ".dat";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Each file holds a single byte; a failed open or write ends the bench.
        if (fd < 0 || ::write(fd, "x", 1) != 1) return 1;
        ::close(fd);
        std::string manifestPath = path;
        // Turns the on-disk path into the manifest's backslash form.
        std::replace(manifestPath.begin(), manifestPath.end(), '/', '\\');
        // Every entry gets size 100 and the timestamp made from 1.0.
        manifest.emplace_back(false, false, FromUtf8(manifestPath), hash, 100,
                              DoubleToTimestamp(1.0));
        paths.push_back(path);
    }

    bench::QuietSink sink;
    DownloadSettings settings;
    settings.BaseUrl = u"http://127.0.0.1:1/";
    settings.Sink = &sink;
    double last = 0;
    double best = 1e9, bestBaseline = 1e9;
    // Three rounds keep the best time of each side; the first round also fills the inode cache.
    for (int round = 0; round < 3; ++round) {
        // Baseline: one thread calling stat on every path, exiting if any file is missing.
        bestBaseline = std::min(bestBaseline, bench::Seconds([&] {
                                    struct stat info {};
                                    for (const std::string& path : paths) {
                                        if (::stat(path.c_str(), &info) != 0) std::exit(1);
                                    }
                                }));
        TDownloaderThread thread(true, settings, last);
        std::vector<File> list = manifest;
        // Quick mode; as with the full check, the list must come back empty.
        best = std::min(best, bench::Seconds([&] { thread.CheckFiles(list, true, 2.0); }));
        if (!list.empty()) return 1;
    }
    std::printf("quick check: %ld files (inode cache warm)\n", files);
    std::printf("  engine CheckFiles (quick)  %7.3f s  %9.0f files/s\n", best, files / best);
    std::printf("  stat of every file         %7.3f s  %9.0f files/s  (one thread)\n", bestBaseline,
                files / bestBaseline);
    std::printf("  engine / baseline          %7.2f\n", bestBaseline / best);
    // Leaves the bench folder before it is removed.
    std::filesystem::current_path("/");
    return 0;
}
