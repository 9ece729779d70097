// Peak memory while fetching a multi-gigabyte file: a file is never held in memory beyond
// the piece being decompressed. The stream (zeros, so that it is made quickly) is produced
// on the fly by a server in a process of its own. The baseline is the same process's peak
// before the fetch.
//   TAVRUNE_BENCH_MEMORY_GIB (2), TAVRUNE_BENCH_DIR (/tmp)

#include <bzlib.h>

#include <vector>

#include "bench_common.h"
#include "tavrune/digest.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/text_convert.h"

using namespace tavrune;

namespace {

// Compresses `total` zero bytes as one bzip2 stream, piece by piece, into `sink`.
struct ZeroStream {
    explicit ZeroStream(std::uint64_t total) : left(total) { BZ2_bzCompressInit(&stream, 9, 0, 0); }
    ~ZeroStream() { BZ2_bzCompressEnd(&stream); }
    // The next compressed piece; empty at the end.
    std::string Next() {
        static const std::vector<char> zeros(1 << 20, 0);
        std::string out;
        std::vector<char> buffer(1 << 16);
        while (out.empty() && !done) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            stream.next_in = const_cast<char*>(zeros.data());
            stream.avail_in = static_cast<unsigned>(n);
            const bool finish = left == n;
            int result = 0;
            do {
                stream.next_out = buffer.data();
                stream.avail_out = static_cast<unsigned>(buffer.size());
                result = BZ2_bzCompress(&stream, finish ? BZ_FINISH : BZ_RUN);
                out.append(buffer.data(), buffer.size() - stream.avail_out);
            } while (stream.avail_in > 0 || (finish && result != BZ_STREAM_END));
            left -= n;
            done = finish;
        }
        return out;
    }
    bz_stream stream{};
    std::uint64_t left;
    bool done = false;
};

}  // namespace

int main() {
    const std::uint64_t total =
        static_cast<std::uint64_t>(bench::EnvOr("TAVRUNE_BENCH_MEMORY_GIB", 2)) << 30;
    bench::BenchDir dir;

    // The expected digest, computed without holding the data.
    Md5Digest md5{};
    {
        Md5Context digest;
        digest.Init();
        const std::vector<char> zeros(1 << 20, 0);
        for (std::uint64_t done = 0; done < total; done += zeros.size()) {
            digest.Update(zeros.data(), static_cast<std::size_t>(
                                            std::min<std::uint64_t>(zeros.size(), total - done)));
        }
        digest.Final(md5);
    }

    bench::ServerProcess server([total](httplib::Server& routes) {
        routes.Get("/huge.bin.bz2", [total](const httplib::Request&, httplib::Response& res) {
            auto stream = std::make_shared<ZeroStream>(total);
            res.set_chunked_content_provider("application/x-bzip2",
                                             [stream](std::size_t, httplib::DataSink& sink) {
                                                 const std::string piece = stream->Next();
                                                 if (piece.empty()) {
                                                     sink.done();
                                                 } else {
                                                     sink.write(piece.data(), piece.size());
                                                 }
                                                 return true;
                                             });
        });
    });

    const long before = bench::MaxRssKiB();
    bench::QuietSink sink;
    DownloadSettings settings;
    const std::string base = server.BaseUrl();
    settings.BaseUrl = FromUtf8(base);
    settings.Sink = &sink;
    double last = 0;
    std::filesystem::current_path(dir.Path());
    TDownloaderThread thread(true, settings, last);
    std::vector<File> list = {File(false, false, u"huge.bin", HashToHex(md5), 10'000'000,
                                   0),  // declared large: fetched alone
                              File{}};
    bool ok = false;
    const double seconds = bench::Seconds([&] { ok = thread.DownloadMissing(list); });
    const long after = bench::MaxRssKiB();
    if (!ok || thread.AnyDigestMismatch() || std::filesystem::file_size("huge.bin") != total) {
        std::fprintf(stderr, "the download failed\n");
        return 1;
    }
    std::filesystem::remove("huge.bin");
    std::printf("peak memory fetching a %.2f GB file in %.1f s (%.0f MB/s written)\n", total / 1e9,
                seconds, total / 1e6 / seconds);
    std::printf("  max RSS before the fetch  %7ld KiB\n", before);
    std::printf("  max RSS after the fetch   %7ld KiB  (+%ld KiB)\n", after, after - before);
    std::filesystem::current_path("/");
    return 0;
}
