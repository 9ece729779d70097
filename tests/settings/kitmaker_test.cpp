// Round trips through real files: tavrune-kitmaker stamps a built program that links the
// settings library, and that program reports what LoadSettings read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "child_process.h"
#include "socket_file.h"
#include "tavrune/settings/stamp.h"
#include "temp_dir.h"

namespace tavrune {
namespace {

using test::ReadBytes;
using test::RunProcess;
using test::WriteBytes;

std::map<std::string, std::string> ParseProbeOutput(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        const auto line = text.substr(start, end - start);
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

class Kitmaker : public ::testing::Test {
  protected:
    // Each test works on a fresh copy of the probe program named launcher, set to mode 0755 so it
    // can be run and so mode checks start from a known value.
    void SetUp() override {
        launcher_ = folder_.Path() / "launcher";
        std::filesystem::copy_file(TAVRUNE_TEST_PROBE, launcher_);
        ::chmod(launcher_.c_str(), 0755);
    }

    // Prepends the kitmaker path, so callers pass only the tool's own arguments.
    test::ProcessResult Kit(std::vector<std::string> args) {
        args.insert(args.begin(), TAVRUNE_TEST_KITMAKER);
        return RunProcess(args);
    }

    test::TempDir folder_;
    std::filesystem::path launcher_;
};

// With -o the stamped copy goes to a new file and the source stays byte for byte the same.
// Settings not given come back empty or zero, and no game/data.dat exists beside the copy, so the
// timestamp bits are all zero.
TEST_F(Kitmaker, StampedCopyLoadsTheStampedStrings) {
    const auto original = ReadBytes(launcher_);
    const auto stamped = folder_.Path() / "stamped";
    const auto kit = Kit({launcher_, "--news-url", "http://127.0.0.1:9/news/ابدأ", "--base-url",
                          "http://127.0.0.1:9/up/", "--client-exe", "game\\tr.exe", "-o", stamped});
    ASSERT_EQ(kit.exitCode, 0) << kit.err;
    EXPECT_EQ(ReadBytes(launcher_), original) << "the source must stay as it was";

    const auto run = RunProcess({stamped});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto fields = ParseProbeOutput(run.out);
    EXPECT_EQ(fields.at("NewsUrl"), "http://127.0.0.1:9/news/ابدأ");
    EXPECT_EQ(fields.at("BaseUrl"), "http://127.0.0.1:9/up/");
    EXPECT_EQ(fields.at("ClientExe"), "game\\tr.exe");
    EXPECT_EQ(fields.at("ShortcutName"), "");
    EXPECT_EQ(fields.at("NoShortcut"), "0");
    EXPECT_EQ(fields.at("LastTimestampBits"), "0000000000000000");

    const auto show = Kit({"--show", stamped});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("base-url:   http://127.0.0.1:9/up/"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("client-exe: game\\tr.exe"), std::string::npos) << show.out;
}

// Nine bytes are written but only the first eight count, read low byte first: 88 77 66 55 44 33 22
// 11 gives the bits 0x1122334455667788, and the trailing FF is ignored. The client path
// game\tr.exe puts data.dat in the game folder.
TEST_F(Kitmaker, ReadsDataDatFromTheClientsFolder) {
    std::filesystem::create_directory(folder_.Path() / "game");
    WriteBytes(folder_.Path() / "game" / "data.dat",
               {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xFF});
    ASSERT_EQ(Kit({launcher_, "--client-exe", "game\\tr.exe", "--in-place"}).exitCode, 0);
    auto run = RunProcess({launcher_});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ParseProbeOutput(run.out).at("LastTimestampBits"), "1122334455667788");

    // A data.dat that exists but cannot be read ends the program with exit code 1.
    std::filesystem::remove(folder_.Path() / "game" / "data.dat");
    test::MakeSocketFile(folder_.Path() / "game" / "data.dat");
    run = RunProcess({launcher_});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
}

// The second run names only --base-url, so news-url and client-exe must survive from the first
// run, and the 0750 mode set before stamping must stay. The folder count of 1 means only the
// launcher remains.
TEST_F(Kitmaker, InPlaceKeepsModeAndUnchangedSettings) {
    ::chmod(launcher_.c_str(), 0750);
    ASSERT_EQ(Kit({launcher_, "--news-url", "n1", "--base-url", "http://a/", "--client-exe", "c1",
                   "--in-place"})
                  .exitCode,
              0);
    ASSERT_EQ(Kit({launcher_, "--base-url", "http://b/", "--in-place"}).exitCode, 0);
    struct stat info {};
    ASSERT_EQ(::stat(launcher_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    const auto fields = ParseProbeOutput(RunProcess({launcher_}).out);
    EXPECT_EQ(fields.at("NewsUrl"), "n1");
    EXPECT_EQ(fields.at("BaseUrl"), "http://b/");
    EXPECT_EQ(fields.at("ClientExe"), "c1");
    // Nothing but the temporary-free result is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// In the count beside news, the 3 and the 1 are the lengths of "h:/" and "c". These 174 bytes fit,
// while the TooLong case below, with 81 characters, needs 6 + 2 * (81 + 3 + 1) = 176 and is
// refused.
TEST_F(Kitmaker, FullBlockStillLoads) {
    const std::string news(80, 'n');  // 6 + 2 * (80 + 3 + 1) = 174 bytes
    ASSERT_EQ(
        Kit({launcher_, "--news-url", news, "--base-url", "h:/", "--client-exe", "c", "--in-place"})
            .exitCode,
        0);
    const auto run = RunProcess({launcher_});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(ParseProbeOutput(run.out).at("NewsUrl"), news);
}

// One refusal: arguments with placeholders, a text the tool's standard error must contain, and the
// exit code it must give.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // "$IN" is the launcher, "$OUT" the output path
    const char* message;
    int exitCode;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class KitmakerRefuses : public Kitmaker, public ::testing::WithParamInterface<RefusalCase> {};

// Builds two extra inputs first: noblock, a copy of the kitmaker binary, and twoblocks, the
// launcher with its first stored block appended again at the end, so FindStoredBlocks sees two.
// Placeholders are then swapped for paths. After a refusal no out file exists, the launcher is
// unchanged, and the folder still holds exactly launcher, noblock and twoblocks.
TEST_P(KitmakerRefuses, WithoutWritingAnything) {
    const auto& c = GetParam();
    // Extra inputs: a file with no block (the tool itself) and one with two blocks.
    std::filesystem::copy_file(TAVRUNE_TEST_KITMAKER, folder_.Path() / "noblock");
    auto twice = ReadBytes(launcher_);
    const auto at = FindStoredBlocks(twice).at(0);
    twice.insert(twice.end(), twice.begin() + at, twice.begin() + at + kStoredBlockSize);
    WriteBytes(folder_.Path() / "twoblocks", twice);

    const auto before = ReadBytes(launcher_);
    std::vector<std::string> args;
    for (const auto& arg : c.args) {
        if (arg == "$IN")
            args.push_back(launcher_);
        else if (arg == "$OUT")
            args.push_back(folder_.Path() / "out");
        else if (arg == "$NOBLOCK")
            args.push_back(folder_.Path() / "noblock");
        else if (arg == "$TWO")
            args.push_back(folder_.Path() / "twoblocks");
        else
            args.push_back(arg);
    }
    const auto kit = Kit(args);
    EXPECT_EQ(kit.exitCode, c.exitCode);
    EXPECT_NE(kit.err.find(c.message), std::string::npos) << kit.err;
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "out"));
    EXPECT_EQ(ReadBytes(launcher_), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()),
                            std::filesystem::directory_iterator()),
              3);
}

// Usage errors, choosing neither or both of -o and --in-place, exit with 2. Every other refusal
// exits with 1: a bad URL, a too-long string, a wrong block count or invalid UTF-8 input. The last
// lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitmakerRefuses,
    ::testing::Values(
        RefusalCase{"BaseWithoutSlash",
                    {"$IN", "--base-url", "http://a/b", "-o", "$OUT"},
                    "must end with \"/\"",
                    1},
        RefusalCase{"TooLong",
                    {"$IN", "--news-url", std::string(81, 'n'), "--base-url", "h:/", "--client-exe",
                     "c", "-o", "$OUT"},
                    "holds only 175",
                    1},
        RefusalCase{"NoBlock",
                    {"$NOBLOCK", "--base-url", "http://a/", "-o", "$OUT"},
                    "holds no stored settings block",
                    1},
        RefusalCase{"TwoBlocks",
                    {"$TWO", "--base-url", "http://a/", "-o", "$OUT"},
                    "holds 2 stored settings blocks",
                    1},
        RefusalCase{
            "BadUtf8", {"$IN", "--news-url", "\xC0\xAF", "-o", "$OUT"}, "not valid UTF-8", 1},
        RefusalCase{"NoOutputChoice",
                    {"$IN", "--base-url", "http://a/"},
                    "exactly one of -o OUT and --in-place",
                    2},
        RefusalCase{"BothOutputs",
                    {"$IN", "--in-place", "-o", "$OUT"},
                    "exactly one of -o OUT and --in-place",
                    2},
        RefusalCase{"ShowNoBlock", {"--show", "$NOBLOCK"}, "holds no stored settings block", 1}),
    [](const auto& info) { return info.param.name; });

// A block whose strings run past its end or are not valid UTF-16 must make loading fail.
struct DamagedCase {
    const char* name;
    // These bytes fill the start of a zeroed SettingsBlock, so every later byte is zero.
    std::vector<std::uint8_t> plain;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedBlock : public Kitmaker, public ::testing::WithParamInterface<DamagedCase> {};

// A stored block is the key block followed by the enciphered settings. The key is copied from the
// first kKeyBlockSize bytes, the chosen plain bytes are enciphered with ApplyKey and written right
// after it, and the launcher is rewritten. The probe must then exit with 1 and print nothing.
TEST_P(DamagedBlock, MakesLoadingFailWithExitCodeOne) {
    auto image = ReadBytes(launcher_);
    const auto at = FindStoredBlocks(image).at(0);
    SettingsBlock plain{};
    std::copy(GetParam().plain.begin(), GetParam().plain.end(), plain.begin());
    KeyBlock key{};
    std::copy(image.begin() + at, image.begin() + at + kKeyBlockSize, key.begin());
    const auto enciphered = ApplyKey(key, plain);
    std::copy(enciphered.begin(), enciphered.end(), image.begin() + at + kKeyBlockSize);
    WriteBytes(launcher_, image);
    const auto run = RunProcess({launcher_});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedBlock,
                         ::testing::Values(DamagedCase{"FirstCountHuge", {0xFF, 0xFF}},
                                           DamagedCase{"ThirdCountRunsPast", {0, 0, 0, 0, 86, 0}},
                                           DamagedCase{"LoneSurrogate", {1, 0, 0x00, 0xDC}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tavrune
