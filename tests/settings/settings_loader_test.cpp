/*
 * Tests how the settings code finds and reads data.dat. DataFilePath places it in the client
 * program's folder. ReadLastTimestamp takes up to its first eight bytes, low byte first, as the
 * bits of a double; it gives 0.0 for a missing file, a dangling link or a folder, and throws
 * SettingsError when the file exists but cannot be read. The AppSettings global and the Settings
 * constructor are checked as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>

#include "socket_file.h"
#include "tavrune/downloader_thread.h"
#include "tavrune/settings/settings.h"
#include "temp_dir.h"

namespace tavrune {
namespace {

struct PathCase {
    const char* name;
    std::u16string clientExe;
    const char* expected;  // relative to the launcher folder
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class TimestampFilePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(TimestampFilePaths, FollowTheClientsFolder) {
    // Only a backslash separates folders in clientExe: "a\\b\\tr.exe" gives
    // /opt/launcher/a/b/data.dat, while "a/tr" and "C:tr.exe" leave data.dat in the launcher
    // folder.
    EXPECT_EQ(DataFilePath("/opt/launcher", GetParam().clientExe),
              std::filesystem::path("/opt/launcher") / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimestampFilePaths,
    ::testing::Values(PathCase{"NoSeparator", u"tr.exe", "data.dat"},
                      PathCase{"Empty", u"", "data.dat"},
                      PathCase{"Backslash", u"varo_system_en\\tr.exe", "varo_system_en/data.dat"},
                      PathCase{"Nested", u"a\\b\\tr.exe", "a/b/data.dat"},
                      PathCase{"ForwardSlashIsNoSeparator", u"a/tr", "data.dat"},
                      PathCase{"DriveColonIsNoSeparator", u"C:tr.exe", "data.dat"},
                      PathCase{"NonAscii", u"игра\\tr.exe", "игра/data.dat"}),
    [](const auto& info) { return info.param.name; });

struct TimestampCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t expectedBits;
};
void PrintTo(const TimestampCase& c, std::ostream* os) { *os << c.name; }

class DataFileContents : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(DataFileContents, GiveTheTimestamp) {
    test::TempDir folder;
    test::WriteBytes(folder.Path() / "data.dat", GetParam().bytes);
    // Compares bit patterns, so inputs such as 0x332211, which form a tiny subnormal double, are
    // checked exactly rather than as floating-point values.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ReadLastTimestamp(folder.Path() / "data.dat")),
              GetParam().expectedBits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileContents,
    ::testing::Values(TimestampCase{"Empty", {}, 0},
                      TimestampCase{"Exact",
                                    {0, 0, 0, 0, 0, 0xE0, 0x6F, 0x40},
                                    std::bit_cast<std::uint64_t>(255.0)},
                      TimestampCase{"ShortFillsLowOrderBytes", {0x11, 0x22, 0x33}, 0x332211},
                      TimestampCase{"LongerUsesFirstEight",
                                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                    0x0807060504030201ull}),
    [](const auto& info) { return info.param.name; });

TEST(DataFile, MissingOrDanglingLinkOrFolderMeansNoUpdateYet) {
    test::TempDir folder;
    // Each of these means no update has been recorded yet, not an error.
    EXPECT_EQ(ReadLastTimestamp(folder.Path() / "data.dat"), 0.0);
    std::filesystem::create_symlink(folder.Path() / "nowhere", folder.Path() / "data.dat");
    EXPECT_EQ(ReadLastTimestamp(folder.Path() / "data.dat"), 0.0);
    std::filesystem::create_directory(folder.Path() / "folder.dat");
    EXPECT_EQ(ReadLastTimestamp(folder.Path() / "folder.dat"), 0.0);
}

TEST(DataFile, EmptyFifoDoesNotHang) {
    test::TempDir folder;
    // A FIFO with no writer must give 0.0 rather than leave the test waiting.
    ASSERT_EQ(::mkfifo((folder.Path() / "data.dat").c_str(), 0600), 0);
    EXPECT_EQ(ReadLastTimestamp(folder.Path() / "data.dat"), 0.0);
}

TEST(DataFile, FollowsLinks) {
    test::TempDir folder;
    // Read low byte first, the bytes behind the link are the bits of 1.0, so the result shows the
    // link was followed.
    test::WriteBytes(folder.Path() / "real", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    std::filesystem::create_symlink(folder.Path() / "real", folder.Path() / "data.dat");
    EXPECT_EQ(ReadLastTimestamp(folder.Path() / "data.dat"), 1.0);
}

TEST(DataFile, PresentButUnreadableIsAFailure) {
    test::TempDir folder;
    test::MakeSocketFile(folder.Path() / "data.dat");  // exists, cannot be opened
    EXPECT_THROW(ReadLastTimestamp(folder.Path() / "data.dat"), SettingsError);

    // Two links pointing at each other resolve to nothing, which counts as a failure, unlike the
    // dangling link that gives 0.0.
    std::filesystem::create_symlink(folder.Path() / "loop", folder.Path() / "loop2");
    std::filesystem::create_symlink(folder.Path() / "loop2", folder.Path() / "loop");
    EXPECT_THROW(ReadLastTimestamp(folder.Path() / "loop"), SettingsError);

    if (::geteuid() != 0) {  // root reads through any permission bits
        test::WriteBytes(folder.Path() / "locked", {1, 2, 3});
        ::chmod((folder.Path() / "locked").c_str(), 0);
        EXPECT_THROW(ReadLastTimestamp(folder.Path() / "locked"), SettingsError);
    }
}

// Expects that nothing in this test program has loaded AppSettings, so every field still holds its
// default.
TEST(AppSettings, IsEmptyUntilLoaded) {
    EXPECT_TRUE(AppSettings.NewsUrl.empty());
    EXPECT_TRUE(AppSettings.BaseUrl.empty());
    EXPECT_TRUE(AppSettings.ShortcutName.empty());
    EXPECT_FALSE(AppSettings.NoShortcut);
    EXPECT_EQ(AppSettings.LastTimestamp, 0.0);
}

TEST(AppSettings, ConstructorTakesTheBuildsDefaultsAndNoShortcut) {
    // Settings takes its strings from the build's defaults and its argument as LastTimestamp,
    // while ShortcutName stays empty and NoShortcut stays false.
    const Settings settings(5.0);
    EXPECT_EQ(Utf16ToUtf8(settings.NewsUrl), TAVRUNE_TEST_DEFAULT_NEWS_URL);
    EXPECT_EQ(Utf16ToUtf8(settings.BaseUrl), TAVRUNE_TEST_DEFAULT_BASE_URL);
    EXPECT_EQ(Utf16ToUtf8(settings.ClientExe), TAVRUNE_TEST_DEFAULT_CLIENT_EXE);
    EXPECT_TRUE(settings.ShortcutName.empty());
    EXPECT_FALSE(settings.NoShortcut);
    EXPECT_EQ(settings.LastTimestamp, 5.0);
}

}  // namespace
}  // namespace tavrune
