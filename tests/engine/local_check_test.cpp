// The local check: which manifest entries must be fetched, decided on worker threads.

#include "tavrune/local_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "loopback_server.h"
#include "recording_sink.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/text_convert.h"
#include "update_server.h"

namespace tavrune {
namespace {

// Each test runs inside a fresh temporary directory set as the working directory, so relative
// manifest paths resolve there. The sink records messages and displays, and last is the
// saved-timestamp variable handed to the thread.
class LocalCheck : public testing::Test {
  protected:
    test::TempDir dir;
    test::WorkingDirectory cwd{dir.Path()};
    test::RecordingSink sink;
    double last = 0;

    // CheckFiles on an update thread object that never runs a transfer.
    std::vector<File> Check(std::vector<File> files, bool quick, double saved,
                            std::uint64_t* total = nullptr) {
        // CheckFiles rewrites files in place to the entries still to fetch, and appends a
        // terminator when any remain. TotalBytes is read only after the check finishes.
        DownloadSettings settings;
        settings.BaseUrl = u"http://127.0.0.1:1/";
        settings.Sink = &sink;
        TDownloaderThread thread(true, settings, last);
        thread.CheckFiles(files, quick, saved);
        if (total) *total = thread.TotalBytes();
        return files;
    }
};

// The manifest hash is the MD5 of content, so a local file with that same content counts as
// intact. The timestamp passes through DoubleToTimestamp.
File Entry(const std::u16string& path, std::string_view content, double timestamp,
           bool critical = false, bool once = false, std::int64_t size = 100) {
    return File(critical, once, path, test::Md5Hex(content), size, DoubleToTimestamp(timestamp));
}

std::vector<std::u16string> Paths(const std::vector<File>& files) {
    std::vector<std::u16string> paths;
    for (const File& f : files) paths.push_back(f.path);
    return paths;
}

// Full/quick x once/critical/other x timestamp at or below / above the saved one, for a file
// that exists but differs from the manifest, and for one that matches it.
TEST_F(LocalCheck, DecisionTable) {
    // The table reads as follows. Once entries that exist are never fetched. Critical entries are
    // fetched whenever they differ, in both modes. In a full check, other entries are fetched only
    // when they differ. In a quick check, other entries are fetched only when their timestamp is
    // strictly above the saved one: 100 against 100 is not fetched. Such an entry is then fetched
    // even when intact, so the quick check does not compare its contents.
    constexpr double saved = 100.0;
    enum Kind { Other, Critical, Once };
    struct Case {
        bool quick;
        Kind kind;
        double timestamp;
        bool fetchedWhenChanged;
        bool fetchedWhenIntact;
    } cases[] = {
        {false, Once, 50, false, false},    {false, Once, 150, false, false},
        {false, Critical, 50, true, false}, {false, Critical, 150, true, false},
        {false, Other, 50, true, false},    {false, Other, 150, true, false},
        {true, Once, 50, false, false},     {true, Once, 150, false, false},
        {true, Critical, 50, true, false},  {true, Critical, 150, true, false},
        {true, Other, 50, false, false},    {true, Other, 100, false, false},
        {true, Other, 150, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (bool changed : {true, false}) {
            // Every run gets a new file name, because files pile up in the one directory across
            // cases.
            const std::u16string path = FromUtf8("file" + std::to_string(n++));
            // The content "local" differs from the manifest, while "manifest" matches the entry's
            // digest.
            test::WriteFile(dir.Path() / ToFileSystemPath(path), changed ? "local" : "manifest");
            const std::vector<File> left =
                Check({Entry(path, "manifest", c.timestamp, c.kind == Critical, c.kind == Once)},
                      c.quick, saved);
            const bool fetched = !left.empty();
            EXPECT_EQ(fetched, changed ? c.fetchedWhenChanged : c.fetchedWhenIntact)
                << "quick " << c.quick << " kind " << c.kind << " timestamp " << c.timestamp
                << " changed " << changed;
            if (fetched) {
                // The one entry plus the terminator.
                ASSERT_EQ(left.size(), 2u);
                EXPECT_TRUE(left.back().IsTerminator());
            }
        }
    }
}

TEST_F(LocalCheck, MissingFilesAreAlwaysFetchedWithoutADigest) {
    // Missing files are fetched whatever their kind or check mode. The total is the sum of their
    // sizes, 10 + 20 + 30 = 60.
    for (bool quick : {false, true}) {
        std::uint64_t total = 0;
        const auto left =
            Check({Entry(u"a", "x", 1, false, true, 10), Entry(u"b", "x", 1, true, false, 20),
                   Entry(u"c", "x", 1, false, false, 30)},
                  quick, 5.0, &total);
        EXPECT_EQ(left.size(), 4u);
        EXPECT_EQ(total, 60u);
    }
    EXPECT_TRUE(sink.Messages().empty());  // no file was opened
}

TEST_F(LocalCheck, CriticalEntriesFirstThenTotalOfWhatIsLeft) {
    // Every local file differs from the manifest, so all five are fetched. Critical b and d move
    // to the front in their original order. The total is 1 + 2 + 4 + 8 + 16 = 31.
    for (const char* name : {"a", "b", "c", "d", "e"}) test::WriteFile(dir.Path() / name, "old");
    std::uint64_t total = 0;
    const auto left =
        Check({Entry(u"a", "new", 1, false, false, 1), Entry(u"b", "new", 1, true, false, 2),
               Entry(u"c", "new", 1, false, false, 4), Entry(u"d", "new", 1, true, false, 8),
               Entry(u"e", "new", 1, false, false, 16)},
              false, 0.0, &total);
    const auto paths = Paths(left);
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_EQ(paths[0], u"b");
    EXPECT_EQ(paths[1], u"d");
    EXPECT_EQ(paths[5], u"");
    EXPECT_EQ(total, 31u);
    EXPECT_EQ(sink.Now().status, "");
    // The status history is the "Checking files" text followed by an empty status, which is the
    // current one.
    const auto statuses = sink.StatusHistory();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Checking files, please wait...");
    EXPECT_EQ(sink.StatusIndices(), std::vector<int>{1});
    // The bar's maximum is the number of entries, its position the entries taken.
    const auto displays = sink.Displays();
    EXPECT_EQ(*displays.front().totalMax, 5);
    EXPECT_EQ(sink.Now().totalPosition, 5);  // every checker ends at the terminator
}

TEST_F(LocalCheck, EmptyListComesBackEmpty) {
    // The total starts at 7 to show that the check resets it to 0. No terminator is added when
    // nothing is left.
    std::uint64_t total = 7;
    EXPECT_TRUE(Check({}, false, 0.0, &total).empty());
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(*sink.Displays().front().totalMax, 0);
}

// Entries of size 0 (empty files) are verified like any other and do not stop the checkers.
TEST_F(LocalCheck, ZeroSizeEntriesAreCheckedAndKept) {
    // The empty file matching an empty-content entry is dropped. The non-empty file and the
    // missing one are kept. d_after is still checked after the zero-size entries, and only its 40
    // bytes count toward the total.
    test::WriteFile(dir.Path() / "a_empty_ok", "");
    test::WriteFile(dir.Path() / "b_empty_bad", "not empty");
    test::WriteFile(dir.Path() / "d_after", "old");
    std::uint64_t total = 0;
    const auto left = Check({Entry(u"a_empty_ok", "", 1, false, false, 0),
                             Entry(u"b_empty_bad", "", 1, false, false, 0),
                             Entry(u"c_empty_missing", "", 1, false, false, 0),
                             Entry(u"d_after", "new", 1, false, false, 40)},
                            false, 0.0, &total);
    EXPECT_EQ(Paths(left),
              (std::vector<std::u16string>{u"b_empty_bad", u"c_empty_missing", u"d_after", u""}));
    EXPECT_EQ(total, 40u);
}

// A dangling link and a folder are both treated as missing. A link to a matching file is followed,
// hashed and dropped.
TEST_F(LocalCheck, LinksAreFollowedAndFoldersAreNoFiles) {
    std::filesystem::create_directory(dir.Path() / "folder");  // a folder is no file
    test::WriteFile(dir.Path() / "link-target", "manifest");
    std::filesystem::create_symlink(dir.Path() / "missing-target", dir.Path() / "dangling");
    std::filesystem::create_symlink(dir.Path() / "link-target", dir.Path() / "link");
    const auto left = Check({Entry(u"dangling", "manifest", 1), Entry(u"folder", "manifest", 1),
                             Entry(u"link", "manifest", 1)},
                            false, 0.0);
    EXPECT_EQ(Paths(left), (std::vector<std::u16string>{u"dangling", u"folder", u""}));
}

TEST(CriticalOrder, KeepsTheCriticalEntriesInOrder) {
    std::vector<File> files(6);
    const bool critical[] = {true, false, true, false, false, true};
    for (int i = 0; i < 6; ++i) {
        files[i].path = std::u16string(1, char16_t(u'a' + i));
        files[i].critical = critical[i];
    }
    // The critical entries keep their relative order a, c, f at the front. The test checks the
    // rest only for being non-critical, not for their order.
    MoveCriticalEntriesFirst(files);
    EXPECT_EQ(files[0].path, u"a");
    EXPECT_EQ(files[1].path, u"c");
    EXPECT_EQ(files[2].path, u"f");
    for (int i = 3; i < 6; ++i) EXPECT_FALSE(files[i].critical);
}

}  // namespace
}  // namespace tavrune
