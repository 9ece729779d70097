// The download pipeline (fetch, decompress, digest, write) against
// `curl URL | bzip2 -dc | md5sum` on loopback, same server, same stream.
//   TAVRUNE_BENCH_DOWNLOAD_MIB (64), TAVRUNE_BENCH_DIR (/tmp)

#include <bzlib.h>
#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "bench_common.h"
#include "tavrune/digest.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/file_io.h"
#include "tavrune/text_convert.h"

using namespace tavrune;

namespace {

// Text-like data: words drawn from a small vocabulary, so bzip2 works as on game data.
std::string Chunk(std::uint64_t& state, std::size_t size) {
    // Twelve words, matching the `% 12` below; the longest is 11 characters.
    static const char* words[] = {"varo ",   "tavrune ", "sword ",   "shield ",
                                  "0x3f2a ", "mesh\n",   "texture ", "{x=12,y=7} ",
                                  "quest ",  "npc_",     "dialog ",  "42 "};
    std::string out;
    // The loop stops once the size is reached, but the last step can add an 11-character word plus
    // up to 5 digits, so the string is at most size + 15 long and this reservation avoids any
    // reallocation.
    out.reserve(size + 16);
    while (out.size() < size) {
        // One xorshift64 step with shifts 13, 7 and 17; a nonzero state never becomes zero, so the
        // sequence does not get stuck.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out += words[state % 12];
        // About one step in five also appends a number below 100000, mixing digits into the text.
        if (state % 5 == 0) out += std::to_string(state % 100000);
    }
    // Cuts the overshoot from the last word so each piece is exactly `size` bytes.
    out.resize(size);
    return out;
}

}  // namespace

int main() {
    const long mebibytes = bench::EnvOr("TAVRUNE_BENCH_DOWNLOAD_MIB", 64);
    bench::BenchDir dir;
    const auto streamPath = dir.Path() / "big.bin.bz2";

    // The stream, made once with libbz2 (block size 9, as the server's files are).
    Md5Digest md5{};
    std::uint64_t plainBytes = 0;
    {
        // Creates or truncates the stream file under the bench folder.
        UniqueFd out(::open(streamPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        bz_stream stream{};
        // Block size 9 is the largest bzip2 block, 900 kB.
        BZ2_bzCompressInit(&stream, 9, 0, 0);
        Md5Context digest;
        digest.Init();
        // Fixed nonzero seed, so every run produces the same plain data and the same digest.
        std::uint64_t state = 88172645463325252ull;
        std::vector<char> buffer(1 << 20);
        // Plain size in bytes: 64 MiB gives 67,108,864.
        const std::uint64_t total = static_cast<std::uint64_t>(mebibytes) << 20;
        int result = BZ_RUN_OK;
        // Each pass feeds one piece with BZ_RUN; once plainBytes reaches total, a final pass with
        // empty input uses BZ_FINISH until the library reports BZ_STREAM_END.
        while (result != BZ_STREAM_END) {
            std::string piece;
            const bool last = plainBytes >= total;
            if (!last) {
                // Pieces are 1 MiB, and the last one is whatever remains: 2.5 MiB in total gives
                // 1, 1 and 0.5 MiB.
                piece = Chunk(state, std::min<std::uint64_t>(1 << 20, total - plainBytes));
                plainBytes += piece.size();
                digest.Update(piece.data(), piece.size());
            }
            stream.next_in = piece.data();
            stream.avail_in = static_cast<unsigned>(piece.size());
            // Keeps draining the 1 MiB output buffer while input is still unconsumed or, when
            // finishing, until the end of the stream has been written.
            do {
                stream.next_out = buffer.data();
                stream.avail_out = static_cast<unsigned>(buffer.size());
                result = BZ2_bzCompress(&stream, last ? BZ_FINISH : BZ_RUN);
                // Writes only the bytes produced in this call, which is the buffer size minus the
                // output space left.
                WriteAll(out.Get(), buffer.data(), buffer.size() - stream.avail_out);
            } while (stream.avail_in > 0 || (last && result != BZ_STREAM_END));
        }
        BZ2_bzCompressEnd(&stream);
        // The digest is of the decompressed bytes, which is what the engine has to verify after it
        // unpacks the stream.
        digest.Final(md5);
    }
    // The compressed size, declared to the engine as the file's size.
    const auto streamBytes = static_cast<std::int64_t>(std::filesystem::file_size(streamPath));

    // Before any thread starts: the server runs in a process of its own.
    bench::ServerProcess server([&](httplib::Server& routes) {
        // streamPath is captured by value because the handler is called in the server process long
        // after the routes callback has returned.
        auto serve = [streamPath](const httplib::Request&, httplib::Response& res) {
            // Shared ownership keeps the descriptor open for as long as any copy of the
            // content-provider lambda exists.
            auto fd = std::make_shared<UniqueFd>(::open(streamPath.c_str(), O_RDONLY));
            const auto size = std::filesystem::file_size(streamPath);
            res.set_content_provider(
                size, "application/x-bzip2",
                [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // At most 64 KiB per call, whatever length httplib asks for, and pread at the
                    // given offset so no shared file position is involved.
                    std::vector<char> buffer(std::min<std::size_t>(length, 1 << 16));
                    const ssize_t got = ::pread(fd->Get(), buffer.data(), buffer.size(),
                                                static_cast<off_t>(offset));
                    // A read error or end of file returns false, which makes httplib stop sending
                    // the response.
                    if (got <= 0) return false;
                    sink.write(buffer.data(), static_cast<std::size_t>(got));
                    return true;
                });
        };
        routes.Get("/out/big.bin.bz2", serve);
        routes.Post("/download.php", serve);  // when the stream is small enough to be batched
    });

    bench::QuietSink sink;
    DownloadSettings settings;
    const std::string base = server.BaseUrl();
    settings.BaseUrl = FromUtf8(base);
    settings.Sink = &sink;
    double last = 0;
    // The engine writes relative paths, so the bench folder becomes the working directory and
    // `out` must exist for `out\big.bin`.
    std::filesystem::current_path(dir.Path());
    std::filesystem::create_directory("out");
    // Starting at 1e9 seconds means the first measured round always replaces the start value.
    double best = 1e9, bestBaseline = 1e9;
    for (int round = 0; round < 2; ++round) {
        bestBaseline = std::min(
            bestBaseline, bench::TimeCommand("curl -s " + base +
                                             "out/big.bin.bz2 | bzip2 -dc | md5sum > /dev/null"));
        // A new downloader each round, so the second round does not reuse anything the first one
        // kept.
        TDownloaderThread thread(true, settings, last);
        std::vector<File> list = {
            File(false, false, u"out\\big.bin", HashToHex(md5), streamBytes, 0), File{}};
        bool ok = false;
        best = std::min(best, bench::Seconds([&] { ok = thread.DownloadMissing(list); }));
        // Stops if DownloadMissing reports failure or any file's digest did not match.
        if (!ok || thread.AnyDigestMismatch()) {
            std::fprintf(stderr, "the download failed\n");
            return 1;
        }
    }
    // Decimal megabytes: "out" rates use the plain size and "in" rates use the compressed size,
    // both over the same best time.
    const double compressed = static_cast<double>(streamBytes) / 1e6;
    const double plain = static_cast<double>(plainBytes) / 1e6;
    std::printf("download pipeline on loopback: %.1f MB stream, %.1f MB file\n", compressed, plain);
    std::printf("  engine (fetch, bunzip2, MD5, write)  %7.3f s  %7.1f MB/s out  %6.1f MB/s in\n",
                best, plain / best, compressed / best);
    std::printf("  curl | bzip2 -dc | md5sum            %7.3f s  %7.1f MB/s out  %6.1f MB/s in\n",
                bestBaseline, plain / bestBaseline, compressed / bestBaseline);
    // Above 1 means the engine was faster: a 2.0 s baseline against a 1.0 s engine prints 2.00.
    std::printf("  engine / baseline                    %7.2f  (the baseline does not write)\n",
                bestBaseline / best);
    // Leaves the bench folder before BenchDir's destructor removes it.
    std::filesystem::current_path("/");
    return 0;
}
