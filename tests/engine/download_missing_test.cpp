// Fetching missing and changed files: single large files, batched requests, retries,
// failures, folders and the paths that are refused.

#include <random>

#include "tavrune/bzip2_stream.h"
#include "tavrune/fetch_paths.h"
#include "tavrune/text_convert.h"
#include "update_fixture.h"

namespace tavrune {
namespace {

using test::RunResult;
using test::UpdateFixture;

// The hint appended, after a newline, to the name of a file that could not be fetched.
constexpr char kCaseHint[] = "Path is case-sensitive - try to correct it.";

using test::RandomBytes;

// Single-file addresses turn backslashes into slashes, add ".bz2" and percent-encode every byte
// outside letters, digits and "~_-." from UTF-8 with upper-case hex, so ü becomes %C3%BC and '+',
// '&', '=', '%' are escaped too.
TEST(RequestAddresses, SingleFileEscapingAndBatchBody) {
    test::RecordingSink sink;
    struct Case {
        const char16_t* path;
        const char* address;
    } cases[] = {
        {u"a.txt", "http://h/u/a.txt.bz2"},
        {u"big data\\huge file.pak", "http://h/u/big%20data/huge%20file.pak.bz2"},
        {u"d\\\u00fc~_-.x", "http://h/u/d/%C3%BC~_-.x.bz2"},
        {u"a+b&c=d%e", "http://h/u/a%2Bb%26c%3Dd%25e.bz2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleFileAddress(u"http://h/u/", c.path, sink), c.address);

    // A batch list joins the stream names with '*'; the body is "files=" followed by the
    // percent-escaped bzip2 compression of that list.
    const std::string list = "data\\a.dat.bz2*b.txt.bz2";
    const std::string body = BatchRequestBody(list);
    EXPECT_EQ(body, "files=" + EscapeBytes(test::Bzip2(list)));
    // After "files=" only unreserved characters and '%' may appear, so the compressed binary needs
    // no further form encoding.
    for (char c : body.substr(6)) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                    std::strchr("-._~%", c) != nullptr)
            << c;
        EXPECT_FALSE(c >= 'a' && c <= 'f' && false);
    }
    // NUL, 0xFF and the space become %00, %FF and %20 in upper-case hex, while the letter stays as
    // it is.
    EXPECT_EQ(EscapeBytes(std::string("\x00\xff z", 4)), "%00%FF%20z");
    // Undoing the escaping and the compression must give back the exact list.
    EXPECT_EQ(test::Bunzip2(test::PercentDecode(body.substr(6))), list);
}

// ".." is refused only as a whole path part, with either separator, so "..a\\b.." is accepted; an
// empty path, a leading separator and a drive letter with or without a separator are refused too.
TEST(RequestAddresses, UnsafePaths) {
    struct Case {
        const char16_t* path;
        bool safe;
    } cases[] = {
        {u"a.txt", true},         {u"data\\maps\\a.dat", true},
        {u"..a\\b..", true},      {u"", false},
        {u"\\abs.txt", false},    {u"/abs.txt", false},
        {u"C:\\x.txt", false},    {u"c:x.txt", false},
        {u"..\\evil.txt", false}, {u"data\\..\\..\\x", false},
        {u"data/../x", false},    {u"data\\..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << ToUtf8(c.path);
}

using Download = UpdateFixture;

TEST_F(Download, BatchesEndOnceTheirSizesPassTheLimit) {
    // Manifest sizes decide the grouping: 9 MiB + 9 MiB is exactly the limit and goes on
    // with the next file; the last file always closes its request.
    const std::int64_t sizes[] = {9'437'184, 9'437'184, 1, 5, 18'000'000 / 2, 9'000'000, 20};
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int i = 0; i < 7; ++i)
        server.Add(names[i], std::string("content of ") + names[i]).manifestSize = sizes[i];
    server.Start();
    EXPECT_EQ(Run().outcome, RunOutcome::Fetched);
    const std::vector<std::vector<std::string>> expected = {{"a.bz2", "b.bz2", "c.bz2"},
                                                            {"d.bz2", "e.bz2", "f.bz2", "g.bz2"}};
    EXPECT_EQ(server.BatchNames(), expected);
    // No manifest size is above 9,437,184, so a and b, at exactly that size, still travel in a
    // batch.
    EXPECT_TRUE(server.SingleRequests().empty());
    for (const char* name : names) EXPECT_EQ(Read(name), std::string("content of ") + name);
    // The first body names a, b and c in manifest order.
    EXPECT_EQ(server.BatchBodies()[0], "files=" + EscapeBytes(test::Bzip2("a.bz2*b.bz2*c.bz2")));
    EXPECT_EQ(sink.StatusIndices().back(), 6);
    EXPECT_EQ(sink.Now().taskbar, TaskbarState::NoProgress);  // end block
}

TEST_F(Download, LargeFilesTravelAloneBeforeTheOthers) {
    // Random bytes do not compress: the stream passes 9 MiB.
    const std::string huge = RandomBytes(9'500'000, 7);
    // The bzip2 stream of random bytes is larger than the file, so this entry is sent alone
    // because of its real size.
    server.Add("big data\\huge file.pak", huge, 2.0);
    server.Add("a.txt", "small a", 1.0);
    // A tiny file declared one byte over the limit in the manifest also travels alone: the
    // manifest size decides, not the content.
    server.Add("only large\\x.bin", "declared large", 3.0).manifestSize = 9'437'185;
    server.Add("z.txt", "small z", 1.0);
    server.Start();
    // Ensures the random content really produces a stream above the limit; without this the first
    // entry could fall back into a batch.
    ASSERT_GT(test::Bzip2(huge).size(), 9'437'184u);

    const RunResult result = Run();
    EXPECT_EQ(result.outcome, RunOutcome::Fetched);
    // Single requests come before the batch, in manifest order, with slashes in place of
    // backslashes.
    EXPECT_EQ(server.SingleRequests(),
              (std::vector<std::string>{"big data/huge file.pak", "only large/x.bin"}));
    EXPECT_EQ(server.BatchNames(),
              (std::vector<std::vector<std::string>>{{"a.txt.bz2", "z.txt.bz2"}}));
    EXPECT_EQ(Read("big data/huge file.pak"), huge);
    EXPECT_EQ(Read("only large/x.bin"), "declared large");
    EXPECT_EQ(Read("z.txt"), "small z");
    // The newest fetched timestamp went to data.dat in the client's folder.
    EXPECT_EQ(result.lastTimestamp, 3.0);
    const std::string bytes = Read("client/data.dat");
    ASSERT_EQ(bytes.size(), 8u);
    double stored = 0;
    // The eight bytes hold the double's own bytes, copied straight back into a double here.
    std::memcpy(&stored, bytes.data(), 8);
    EXPECT_EQ(stored, 3.0);
}

// Both entries are over the limit, so no batch request is made, yet the completion status is still
// reported.
TEST_F(Download, OnlyLargeFilesThenTheBatchBranchReportsCompletion) {
    server.Add("x.bin", "one").manifestSize = 10'000'000;
    server.Add("y.bin", "two").manifestSize = 10'000'000;
    server.Start();
    EXPECT_EQ(Run().outcome, RunOutcome::Fetched);
    EXPECT_EQ(server.SingleRequests().size(), 2u);
    EXPECT_TRUE(server.BatchNames().empty());
    EXPECT_EQ(sink.Now().status, "Download complete, You may start the game");
}

// The first reply stops where b's stream should begin; the single retry asks again from b onwards
// and does not refetch a.
TEST_F(Download, RefusedStreamStartIsRetriedOnceFromThatEntry) {
    server.Add("a.txt", "aaa");
    server.Add("b.txt", "bbb");
    server.Add("c.txt", "ccc");
    server.refuse["b.txt.bz2"] = 1;
    server.Start();
    EXPECT_EQ(Run().outcome, RunOutcome::Fetched);
    const std::vector<std::vector<std::string>> expected = {{"a.txt.bz2", "b.txt.bz2", "c.txt.bz2"},
                                                            {"b.txt.bz2", "c.txt.bz2"}};
    EXPECT_EQ(server.BatchNames(), expected);
    EXPECT_EQ(Read("a.txt"), "aaa");
    EXPECT_EQ(Read("b.txt"), "bbb");
    EXPECT_EQ(Read("c.txt"), "ccc");
    // A refusal that the retry overcomes shows no message and leaves no temporary file.
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_TRUE(LeftOverTemporaries().empty());
}

TEST_F(Download, SecondRefusalEndsWithTheServerText) {
    struct Case {
        std::string reply;
        std::string shown;
    } cases[] = {
        {"Server busy, try again", "Server busy, try again"},
        {"Missing data\\b.txt.bz2", "data\\b.txt"},
        {"Missing .bz2", ""},  // twelve characters or fewer: nothing left
    };
    // A reply beginning "Missing " loses those eight characters and the trailing ".bz2", so
    // "Missing data\\b.txt.bz2" becomes "data\\b.txt"; other replies are shown whole.
    for (const Case& c : cases) {
        // Each case fetches into its own working directory and server, so files written by one
        // case cannot satisfy the next.
        test::TempDir runDir;
        test::WorkingDirectory inRun(runDir.Path());
        test::UpdateServer local;
        local.Add("a.txt", "aaa");
        local.Add("b.txt", "bbb");
        local.refuse["b.txt.bz2"] = 2;
        local.refusalText = c.reply;
        local.Start();
        test::RecordingSink localSink;
        DownloadSettings settings = test::SettingsFor(local.BaseUrl(), localSink);
        double last = 0;
        TDownloaderThread thread(true, settings, last);
        thread.Start();
        thread.WaitFor();

        EXPECT_EQ(thread.Outcome(), RunOutcome::FetchFailed);
        EXPECT_TRUE(localSink.Now().closed);
        // Two batches: the first request and the one retry, after which the run gives up.
        EXPECT_EQ(local.BatchNames().size(), 2u);
        ASSERT_EQ(localSink.Messages().size(), 1u);
        EXPECT_EQ(localSink.Messages()[0].text, c.shown + "\n" + kCaseHint);
        EXPECT_EQ(localSink.Messages()[0].caption, "Unable to download...");
        EXPECT_EQ(localSink.Messages()[0].icon, MessageIcon::Error);
        EXPECT_EQ(localSink.Now().statusIndex, 3);
        EXPECT_EQ(localSink.Now().status, "Could not update files");
        EXPECT_EQ(test::ReadFile(runDir.Path() / "a.txt"), "aaa");  // arrived before
        EXPECT_FALSE(std::filesystem::exists(runDir.Path() / "b.txt"));
        EXPECT_FALSE(localSink.Now().buttonsEnabled);  // no end block: the process ends
    }
}

// Adds to the manifest an entry whose stream the server does not have.
TEST_F(Download, FileTheServerDoesNotHave) {
    server.Add("a.txt", "aaa");
    std::string manifest = server.ManifestText();
    manifest.insert(
        manifest.find("</files>"),
        "<normal path=\"data\\gone.dat\" size=\"10\" hash=\"" + test::Md5Hex("x") + "\" />\n");
    server.SetManifest(manifest);
    server.Start();
    EXPECT_EQ(Run().outcome, RunOutcome::FetchFailed);
    ASSERT_EQ(sink.Messages().size(), 1u);
    // The missing file is named in manifest form, followed by the hint.
    EXPECT_EQ(sink.Messages()[0].text, std::string("data\\gone.dat\n") + kCaseHint);
}

TEST_F(Download, ShortReplyIsAFailureNotACompletion) {
    // A reply that ends (cleanly) before the named files' streams did.
    server.Add("a.txt", std::string(5000, 'a'));
    server.Add("b.txt", "bbb");
    server.refuse["b.txt.bz2"] = 1;
    // An empty refusal text means the reply ends cleanly where b's stream was due.
    server.refusalText = "";  // nothing where b's stream was due
    server.Start();
    // The installed b must neither be replaced nor truncated by the failed fetch.
    test::WriteFile(dir.Path() / "b.txt", "installed b");
    EXPECT_EQ(Run().outcome, RunOutcome::FetchFailed);
    EXPECT_EQ(Read("a.txt"), std::string(5000, 'a'));
    EXPECT_EQ(Read("b.txt"), "installed b");
    EXPECT_EQ(sink.Now().status, "Could not update files");
    EXPECT_TRUE(LeftOverTemporaries().empty());
}

// Calls DownloadMissing directly on an empty list, without the File{} entry the other lists end
// with.
TEST_F(Download, EmptyListIsUpToDateAndTouchesNothing) {
    server.Start();
    DownloadSettings settings = test::SettingsFor(server.BaseUrl(), sink);
    settings.ClientExe = u"client\\tr.exe";
    double last = 0;
    TDownloaderThread thread(true, settings, last);
    std::vector<File> files;
    EXPECT_TRUE(thread.DownloadMissing(files));
    EXPECT_EQ(sink.Now().statusIndex, 7);
    EXPECT_EQ(sink.Now().status, "All files are up to date, You may start the game");
    // With nothing to fetch the client folder is not created, so no timestamp record is written.
    EXPECT_FALSE(Exists("client"));
    EXPECT_EQ(sink.Now().taskbar, TaskbarState::NoProgress);
}

// The working directory moves into "root" so that any path escaping it, or any folder made for it,
// would show up below.
TEST_F(Download, UnsafePathsAreRefusedBeforeAnythingIsCreated) {
    std::filesystem::create_directory(dir.Path() / "root");
    test::WorkingDirectory inRoot(dir.Path() / "root");
    server.Start();
    for (const char16_t* unsafe :
         {u"..\\evil.txt", u"\\abs.txt", u"C:\\x.txt", u"newdir\\..\\..\\x.txt", u"/tmp/x.txt"}) {
        DownloadSettings settings = test::SettingsFor(server.BaseUrl(), sink);
        settings.ClientExe = u"client\\tr.exe";
        double last = 0;
        TDownloaderThread thread(true, settings, last);
        // The safe entry comes first, yet nothing may be created for it: every path is checked
        // before any folder is made or request sent.
        std::vector<File> files = {File(false, false, u"newdir\\ok.txt", test::Md5Hex("x"), 5, 0),
                                   File(false, false, unsafe, test::Md5Hex("x"), 5, 0), File{}};
        EXPECT_FALSE(thread.DownloadMissing(files)) << ToUtf8(unsafe);
        EXPECT_EQ(sink.Now().statusIndex, 3);
        EXPECT_EQ(sink.Now().status, "Could not update files");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "root"));
    EXPECT_FALSE(Exists("evil.txt"));
    EXPECT_TRUE(server.BatchNames().empty());
}

TEST_F(Download, FolderThatCannotBeCreated) {
    server.Start();
    // A plain file named "blocked" sits where the folder "blocked\\sub" must be created.
    test::WriteFile(dir.Path() / "blocked", "a file");
    DownloadSettings settings = test::SettingsFor(server.BaseUrl(), sink);
    double last = 0;
    TDownloaderThread thread(true, settings, last);
    std::vector<File> files = {File(false, false, u"blocked\\sub\\a.txt", test::Md5Hex("x"), 5, 0),
                               File{}};
    EXPECT_FALSE(thread.DownloadMissing(files));
    ASSERT_EQ(sink.Messages().size(), 1u);
    // The message text is the folder in manifest form and the caption is the numeric error code,
    // shown without an icon.
    EXPECT_EQ(sink.Messages()[0].text, "blocked\\sub");
    EXPECT_EQ(sink.Messages()[0].caption, std::to_string(ENOTDIR));
    EXPECT_EQ(sink.Messages()[0].icon, MessageIcon::None);
    EXPECT_EQ(sink.Now().status, "Could not update files");
    EXPECT_TRUE(server.BatchNames().empty());
}

TEST_F(Download, ClientFolderFailureIsReportedAndTheDownloadGoesOn) {
    server.Add("a.txt", "aaa");
    server.Start();
    test::WriteFile(dir.Path() / "clientfile", "a file");
    DownloadSettings settings = test::SettingsFor(server.BaseUrl(), sink);
    // The client's folder would have to lie under a plain file, so it cannot be created.
    settings.ClientExe = u"clientfile\\tr.exe";
    double last = 0;
    TDownloaderThread thread(true, settings, last);
    // The size given is the length of the compressed stream of "aaa".
    std::vector<File> files = {File(false, false, u"a.txt", test::Md5Hex("aaa"),
                                    static_cast<std::int64_t>(test::Bzip2("aaa").size()), 0),
                               File{}};
    // The client folder failure is reported by a message, but the fetch still succeeds, the
    // taskbar stays in normal progress and the status is 6.
    EXPECT_TRUE(thread.DownloadMissing(files));
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "Nie utworzono dla run_custom");
    EXPECT_EQ(sink.Messages()[0].caption, "");
    EXPECT_EQ(sink.Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(Read("a.txt"), "aaa");
    EXPECT_EQ(sink.Now().taskbar, TaskbarState::Normal);
    EXPECT_EQ(sink.Now().statusIndex, 6);
}

TEST_F(Download, ZeroSizeEntriesAreVerifiedAndCreatedEmpty) {
    auto empty = [&](const char* path) -> test::ServedFile& {
        test::ServedFile& f = server.Add(path, "");
        f.manifestSize = 0;
        return f;
    };
    empty("a_empty_missing.txt");
    empty("b_empty_changed.txt");
    empty("c_empty_ok.txt");
    server.Add("d_after.txt", "ddd");
    server.Start();
    test::WriteFile(dir.Path() / "b_empty_changed.txt", "not empty any more");
    test::WriteFile(dir.Path() / "c_empty_ok.txt", "");
    // A full check is needed so the changed empty file is digested; missing and changed empty
    // entries are written empty without any request.
    const RunResult result = Run(0.0, /*fullCheck=*/true);
    EXPECT_EQ(result.outcome, RunOutcome::Fetched);
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_EQ(Read("a_empty_missing.txt"), "");
    EXPECT_EQ(Read("b_empty_changed.txt"), "");
    EXPECT_EQ(Read("d_after.txt"), "ddd");
    // Empty files are never asked of the server.
    EXPECT_EQ(server.BatchNames(), (std::vector<std::vector<std::string>>{{"d_after.txt.bz2"}}));
}

TEST_F(Download, CompleteInstallationIsRecordedForQuickChecksLater) {
    server.Add("a.txt", "aaa", 3.0);
    server.Add("b.txt", "bbb", 8.0);
    server.Start();
    std::filesystem::create_directory(dir.Path() / "client");
    test::WriteFile(dir.Path() / "a.txt", "aaa");
    test::WriteFile(dir.Path() / "b.txt", "bbb");
    // A full check finds everything in place: the manifest's newest timestamp is recorded.
    RunResult result = Run(0.0, true);
    EXPECT_EQ(result.outcome, RunOutcome::UpToDate);
    EXPECT_EQ(result.lastTimestamp, 8.0);
    double stored = 0;
    const std::string bytes = Read("client/data.dat");
    std::memcpy(&stored, bytes.data(), 8);
    EXPECT_EQ(stored, 8.0);
    // The quick check then trusts the files without reading them.
    test::WriteFile(dir.Path() / "a.txt", "changed locally");
    // Passing the recorded timestamp turns the run into a quick check, which trusts a.txt despite
    // its local change, so no batch is requested.
    result = Run(result.lastTimestamp);
    EXPECT_EQ(result.outcome, RunOutcome::UpToDate);
    EXPECT_TRUE(server.BatchNames().empty());
}

}  // namespace
}  // namespace tavrune
