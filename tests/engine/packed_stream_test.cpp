// Streamed decompression, digests and writing of fetched files, through real transfers.

#include <signal.h>
#include <sys/resource.h>

#include <random>

#include "tavrune/bzip2_stream.h"
#include "tavrune/digest.h"
#include "update_fixture.h"

namespace tavrune {
namespace {

using test::RunResult;
using test::UpdateFixture;

using test::RandomBytes;

// Text that compresses well but not to nothing, of a given length.
std::string Text(std::size_t size, char variant) {
    // Appends numbered lines tagged with variant until the text is long enough, then truncates it
    // to exactly size bytes. Different variants give different contents of the same length.
    std::string text;
    while (text.size() < size)
        text += std::string("line ") + variant + std::to_string(text.size()) + "\n";
    text.resize(size);
    return text;
}

TEST(FileDigest, WholeContentInBlocksAndEmptyFile) {
    test::TempDir dir;
    // The size is three 64 KiB blocks plus 17 bytes, so a partial block follows the whole blocks.
    const std::string big = RandomBytes(3 * 65536 + 17, 1);
    test::WriteFile(dir.Path() / "big", big);
    test::WriteFile(dir.Path() / "empty", "");
    Md5Digest digest{};
    // A null sink is passed only in calls that succeed.
    ASSERT_TRUE(ComputeFileDigest(dir.Path() / "big", digest, nullptr));
    EXPECT_EQ(digest, test::Md5Of(big));
    ASSERT_TRUE(ComputeFileDigest(dir.Path() / "empty", digest, nullptr));
    EXPECT_EQ(HashToHex(digest), "d41d8cd98f00b204e9800998ecf8427e");  // MD5 of no data

    test::RecordingSink sink;
    // A file that cannot be opened returns false and reports one box: the path as text, the errno
    // as caption, and no icon.
    EXPECT_FALSE(ComputeFileDigest(dir.Path() / "absent", digest, &sink));
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, (dir.Path() / "absent").string());
    EXPECT_EQ(sink.Messages()[0].caption, std::to_string(ENOENT));
    EXPECT_EQ(sink.Messages()[0].icon, MessageIcon::None);
}

TEST(CompressText, OneStreamThatDecompressesBack) {
    const std::string text = "data\\a.dat.bz2*b.txt.bz2";
    // At level 9 the output is a single bzip2 stream with a "BZh9" header. Empty input still gives
    // a stream that decompresses to nothing.
    const std::string packed = CompressText(text.data(), text.size(), 9, 0, 0);
    EXPECT_TRUE(packed.starts_with("BZh9"));
    EXPECT_EQ(test::Bunzip2(packed), text);
    EXPECT_EQ(test::Bunzip2(CompressText("", 0, 9, 0, 0)), "");
}

using PackedStream = UpdateFixture;

// Tiny pieces put stream boundaries inside pieces; one whole reply puts several files in one.
TEST_F(PackedStream, StreamBoundariesInsidePiecesAndSeveralFilesInOnePiece) {
    for (std::size_t piece : {std::size_t{7}, std::size_t{0}}) {
        // Each piece size runs in its own working directory against its own server, so the two
        // runs share no files.
        test::TempDir runDir;
        test::WorkingDirectory inRun(runDir.Path());
        test::UpdateServer local;
        local.pieceSize = piece;
        local.Add("a.txt", Text(1000, 'a'));
        local.Add("data\\b.bin", RandomBytes(70'000, 2));  // more than one 64 KiB output step
        // An empty file still gets its own stream and is created empty.
        local.Add("data\\c.txt", "");
        local.Add("data\\sub\\d.txt", Text(3, 'd'));
        local.Start();
        test::RecordingSink localSink;
        DownloadSettings settings = test::SettingsFor(local.BaseUrl(), localSink);
        settings.ClientExe = u"client\\tr.exe";
        double last = 0;
        TDownloaderThread thread(true, settings, last);
        thread.Start();
        thread.WaitFor();

        // All four files must arrive byte for byte with no message box.
        EXPECT_EQ(thread.Outcome(), RunOutcome::Fetched) << piece;
        EXPECT_TRUE(localSink.Messages().empty()) << piece;
        EXPECT_EQ(test::ReadFile(runDir.Path() / "a.txt"), Text(1000, 'a'));
        EXPECT_EQ(test::ReadFile(runDir.Path() / "data/b.bin"), RandomBytes(70'000, 2));
        EXPECT_EQ(test::ReadFile(runDir.Path() / "data/c.txt"), "");
        EXPECT_EQ(test::ReadFile(runDir.Path() / "data/sub/d.txt"), Text(3, 'd'));
        ASSERT_EQ(local.BatchNames().size(), 1u);  // all in one request
        EXPECT_EQ(local.BatchNames()[0].size(), 4u);
        // With small pieces every file was announced in turn (within one piece only the last
        // file opened in it is handed over).
        const auto statuses = localSink.StatusHistory();
        for (const char* name : {"a.txt", "data\\b.bin", "data\\c.txt", "data\\sub\\d.txt"}) {
            if (piece == 0) break;
            EXPECT_NE(
                std::find(statuses.begin(), statuses.end(), std::string("Downloading ") + name),
                statuses.end())
                << name;
        }
        EXPECT_EQ(localSink.Now().status, "Download complete, You may start the game");
        // The status index ends at 6, the one set with the completion text.
        EXPECT_EQ(localSink.StatusIndices().back(), 6);
        // The total bar ended at the bytes received, which the size text shows.
        const auto displays = localSink.Displays();
        // The latest total-bar position above 1 is taken as the byte count the bar ended on.
        std::int64_t lastTotal = 0;
        for (const auto& d : displays) {
            if (d.totalPosition && *d.totalPosition > 1) lastTotal = *d.totalPosition;
        }
        // The expected value is the sum of the four compressed stream sizes, so the total bar
        // counts compressed bytes received, not decompressed output.
        std::int64_t streams = 0;
        for (const auto& name : {"a.txt", "data\\b.bin", "data\\c.txt", "data\\sub\\d.txt"}) {
            streams += static_cast<std::int64_t>(
                test::Bzip2(name == std::string("a.txt")         ? Text(1000, 'a')
                            : name == std::string("data\\b.bin") ? RandomBytes(70'000, 2)
                            : name == std::string("data\\c.txt") ? std::string()
                                                                 : Text(3, 'd'))
                    .size());
        }
        EXPECT_EQ(lastTotal, streams);
        // The last size text before the end block cleared it: everything received.
        const auto sizes = localSink.SizeTexts();
        ASSERT_GE(sizes.size(), 2u);
        // This matches FormatFileSizeText once received reaches total.
        EXPECT_EQ(sizes[sizes.size() - 2], "0 MB of 0 MB (100%)");
    }
}

TEST_F(PackedStream, LauncherNameAsFirstEntryIsWrittenBesideIt) {
    // The running launcher is "engine_tests"; an entry of that name first in a phase lands as
    // ".new"; further down a list it keeps its own name.
    const std::string name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    server.Add(name, "new launcher");
    server.Start();
    // In the first run the launcher's name is the only entry, so it comes first.
    RunResult first = Run();
    EXPECT_EQ(first.outcome, RunOutcome::Fetched);
    EXPECT_EQ(Read(name + ".new"), "new launcher");
    // The launcher's own name is not written.
    EXPECT_FALSE(Exists(name));

    // The ".new" file is removed so the second run's check of it starts clean.
    std::filesystem::remove(dir.Path() / (name + ".new"));
    test::UpdateServer second;
    second.Add("a.txt", "first");
    second.Add(name, "new launcher");
    second.Start();
    // This server lists "a.txt" first, so the launcher's name is no longer the first entry. The
    // run still uses the fixture's directory and sink.
    DownloadSettings settings = test::SettingsFor(second.BaseUrl(), sink);
    double last = 0;
    TDownloaderThread thread(true, settings, last);
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(Read(name), "new launcher");
    EXPECT_FALSE(Exists(name + ".new"));
}

TEST_F(PackedStream, MismatchKeepsTheFileAndDoesNotAdvanceTheTimestamp) {
    server.Add("good.txt", "good", 5.0);
    // The manifest digest is overridden, so the served bytes cannot match it.
    test::ServedFile& bad = server.Add("data\\bad.txt", "served content", 9.0);
    bad.hashHex = test::Md5Hex("what the manifest promised");
    server.Start();
    // The data file is seeded so the test can show that a mismatch leaves it untouched.
    test::WriteFile(dir.Path() / "client/data.dat", std::string("\0\0\0\0\0\0\xF0\x3F", 8));

    const RunResult result = Run(1.0);
    EXPECT_EQ(result.outcome, RunOutcome::DigestMismatch);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "Hashes mismatch!");
    EXPECT_EQ(sink.Messages()[0].caption, "data\\bad.txt");
    EXPECT_EQ(sink.Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(Read("data/bad.txt"), "served content");  // stays as written
    EXPECT_EQ(Read("good.txt"), "good");
    // The next quick check must fetch the file again: nothing recorded.
    EXPECT_EQ(result.lastTimestamp, 1.0);
    EXPECT_EQ(Read("client/data.dat"), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
    // A mismatch still ends the run with the completion status and the buttons enabled.
    EXPECT_EQ(sink.Now().status, "Download complete, You may start the game");
    EXPECT_TRUE(sink.Now().buttonsEnabled);
}

TEST_F(PackedStream, CutConnectionLeavesThePreviousFileAndDataFile) {
    const std::string big = RandomBytes(200'000, 3);
    server.Add("big.bin", big, 7.0);
    // The connection is cut halfway through the compressed stream. With 4096-byte pieces, part of
    // the file is decompressed before the cut.
    server.cutAfter = test::Bzip2(big).size() / 2;
    server.pieceSize = 4096;
    server.Start();
    test::WriteFile(dir.Path() / "big.bin", "the installed copy");

    const RunResult result = Run(0.0);
    EXPECT_EQ(result.outcome, RunOutcome::FetchFailed);
    // The run leaves the installed copy and no temporaries. It creates no data file and keeps the
    // saved timestamp at 0.
    EXPECT_TRUE(sink.Now().closed);
    EXPECT_EQ(Read("big.bin"), "the installed copy");
    EXPECT_TRUE(LeftOverTemporaries().empty());
    EXPECT_FALSE(Exists("client/data.dat"));
    EXPECT_EQ(result.lastTimestamp, 0.0);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].caption, "Unable to download...");
    EXPECT_EQ(sink.Now().status, "Could not update files");
}

TEST_F(PackedStream, PlainTextReplyIsKeptWithoutAMessageOfItsOwn) {
    // A single large file answered by a page: the transfer fails; the page is the server text.
    // Its manifest size (above the single-file limit) sends it alone.
    const std::string big = RandomBytes(1000, 4);
    test::ServedFile& file = server.Add("huge.pak", big);
    file.stream = "<html>Service unavailable</html>";
    // The manifest announces 9,500,000 bytes although only 1000 are served, and that size is what
    // sends the file alone.
    file.manifestSize = 9'500'000;
    server.Start();
    DownloadSettings settings = test::SettingsFor(server.BaseUrl(), sink);
    double last = 0;
    TDownloaderThread thread(true, settings, last);
    // A single entry followed by a default File as the terminator, passed straight to
    // DownloadMissing.
    std::vector<File> files = {File(false, false, u"huge.pak", test::Md5Hex(big), 9'500'000, 0),
                               File{}};
    EXPECT_FALSE(thread.DownloadMissing(files));
    EXPECT_EQ(thread.LastServerText(), u"<html>Service unavailable</html>");
    // The page has no bzip2 header, so libbzip2 reports BZ_DATA_ERROR_MAGIC.
    EXPECT_EQ(thread.LastBzResult(), BZ_DATA_ERROR_MAGIC);
    // Only the single-file failure box, naming the file.
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "huge.pak");
    EXPECT_EQ(sink.Messages()[0].caption, "Unable to download...");
    EXPECT_FALSE(Exists("huge.pak"));
    EXPECT_TRUE(LeftOverTemporaries().empty());
}

TEST_F(PackedStream, CorruptStreamShowsTheBzipError) {
    test::ServedFile& file = server.Add("a.txt", Text(5000, 'x'));
    // XOR-ing two bytes in the middle corrupts the stream after its header, so decompression fails
    // with a negative bzip2 code.
    file.stream[file.stream.size() / 2] ^= 0x55;
    file.stream[file.stream.size() / 2 + 1] ^= 0x55;
    server.Start();
    test::WriteFile(dir.Path() / "a.txt", "old");
    EXPECT_EQ(Run().outcome, RunOutcome::FetchFailed);
    const auto messages = sink.Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(messages[0].caption.starts_with("BZ_Error: -")) << messages[0].caption;
    EXPECT_EQ(messages[0].icon, MessageIcon::None);
    EXPECT_EQ(messages.back().caption, "Unable to download...");
    // The old file survives a failed decompression, and the partial output leaves no temporary
    // behind.
    EXPECT_EQ(Read("a.txt"), "old");
    EXPECT_TRUE(LeftOverTemporaries().empty());
}

TEST_F(PackedStream, DataAfterTheLastStreamIsADecompressionError) {
    test::ServedFile& file = server.Add("a.txt", "content");
    // Bytes after the final stream end are reported as BZ_PARAM_ERROR, with the whole served body
    // as the message text.
    file.stream += "trailing";
    server.Start();
    EXPECT_EQ(Run().outcome, RunOutcome::FetchFailed);
    const auto messages = sink.Messages();
    ASSERT_GE(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "BZ_Error: " + std::to_string(BZ_PARAM_ERROR));
    EXPECT_EQ(messages[0].text, file.stream);
}

TEST_F(PackedStream, UncreatableTargetShowsFileInUse) {
    server.Add("locked\\a.txt", "content");
    server.Start();
    // A regular file occupies the path where the "locked" folder is needed, so creating the target
    // fails with ENOTDIR. The blocking file is left unchanged.
    test::WriteFile(dir.Path() / "locked", "a file where the folder should be");
    EXPECT_EQ(Run().outcome, RunOutcome::FetchFailed);
    const auto messages = sink.Messages();
    ASSERT_GE(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.starts_with("FILE IN USE!")) << messages[0].text;
    EXPECT_EQ(messages[0].caption, std::to_string(ENOTDIR));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(Read("locked"), "a file where the folder should be");
}

TEST_F(PackedStream, FailedWriteShowsItsCountsAndKeepsTheOldFile) {
    // 300,000 random bytes hardly compress, so the write runs past the 100,000-byte limit set
    // below.
    server.Add("a.bin", RandomBytes(300'000, 5));
    server.Start();
    test::WriteFile(dir.Path() / "a.bin", "old");
    // A file-size limit makes the write fail with EFBIG instead of a signal.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    // The old limit and signal handler are restored right after the run, so other tests in the
    // process are not limited.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 100'000;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const RunOutcome outcome = Run().outcome;
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(outcome, RunOutcome::FetchFailed);
    const auto messages = sink.Messages();
    ASSERT_GE(messages.size(), 1u);
    // The message starts with the count that was written, and its text names the full 65536-byte
    // output step that failed.
    EXPECT_TRUE(messages[0].text.starts_with("n = ")) << messages[0].text;
    EXPECT_NE(messages[0].text.find(", sizeof(buffer) - strm.avail_out = 65536"), std::string::npos)
        << messages[0].text;
    EXPECT_EQ(messages[0].caption, std::to_string(EFBIG));
    EXPECT_EQ(messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(Read("a.bin"), "old");
    EXPECT_TRUE(LeftOverTemporaries().empty());
}

}  // namespace
}  // namespace tavrune
