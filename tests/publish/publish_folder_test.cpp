// tavrune-publish run as a real process on real folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "test_support.h"

namespace tavrune::publish_test {
namespace {

// What Snapshot records per file: replacing a file by a new one changes the inode, and rewriting
// it in place changes the modification time.
struct FileIdentity {
    ino_t inode = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Inode and modification time of every file under the root: a rewritten file shows up.
std::map<std::string, FileIdentity> Snapshot(const fs::path& root) {
    std::map<std::string, FileIdentity> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // lstat reports a link itself, so only regular files are recorded and links and folders
        // are skipped.
        if (S_ISREG(st.st_mode)) {
            // Keys are paths relative to the root, so snapshots of the same root compare directly;
            // the time is folded into nanoseconds.
            files[fs::relative(entry.path(), root).string()] = {
                st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
    }
    return files;
}

// Splits on newlines; a final newline adds no empty line, which is why files.xml counts as 10
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class PublishFolderTest : public ::testing::Test {
  protected:
    // Every test builds a fresh sample game in its own temporary folder.
    void SetUp() override { MakeSampleGame(game_); }

    ProcessResult Publish() { return RunPublish(game_, root_, SampleOptions()); }

    // Declared before game_ and root_ because their initializers call dir_.Path().
    TempDir dir_;
    fs::path game_ = dir_.Path() / "game";
    fs::path root_ = dir_.Path() / "root";
};

TEST_F(PublishFolderTest, WritesTheManifestInTheProducerFormatWithAStreamPerFile) {
    // The window is in whole seconds around the run, with one second added at the end because
    // time() truncates.
    const double before = static_cast<double>(std::time(nullptr));
    ProcessResult result = Publish();
    const double after = static_cast<double>(std::time(nullptr)) + 1;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Seven counts the self entry along with the six file entries.
    EXPECT_NE(result.out.find("Published 7 files"), std::string::npos) << result.out;

    std::vector<std::string> lines = Lines(ReadFile(root_ / "files.xml"));
    // The declaration, <files>, the self line, six entries and </files>.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    EXPECT_EQ(lines[1], "<files>");
    EXPECT_EQ(lines[9], "</files>");
    EXPECT_TRUE(std::regex_match(
        lines[2],
        std::regex(R"re(<self path="launcher\.exe" size="[1-9][0-9]*" hash="[0-9a-f]{32}" />)re")))
        << lines[2];
    // One entry per line, attributes in the producer's order, only "&" escaped.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"normal", "a.txt"},         {"normal", "data\\R&amp;D.txt"},
        {"normal", "data\\big.bin"}, {"critical", "data\\maps\\level 1.map"},
        {"normal", "empty.dat"},     {"normal", "\u00dcbersicht\\\u00ebl an.txt"},
    };
    // The first entry's timestamp; every other entry must carry the same one.
    std::string stamp;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = lines[3 + i];
        std::smatch match;
        ASSERT_TRUE(std::regex_match(
            line, match,
            std::regex(R"re(<(normal|critical) path="([^"<]*)" size="[1-9][0-9]*" )re"
                       R"re(hash="[0-9a-f]{32}" timestamp="([0-9a-f]{16})"( once="once")? />)re")))
            << line;
        EXPECT_EQ(match[1], expected[i].first);
        EXPECT_EQ(match[2], expected[i].second);
        // Group 4 is the optional once attribute, expected only on a.txt.
        EXPECT_EQ(match[4].matched, expected[i].second == "a.txt") << line;
        if (stamp.empty()) {
            stamp = match[3];
        }
        EXPECT_EQ(match[3], stamp) << "one publication, one timestamp";
    }
    // The hex bits are turned back into seconds for the window check.
    double seconds = TimestampValue(stamp);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);

    // Every stream decompresses to the file's content, whose MD5 the manifest lists.
    ParsedManifest manifest = ParseManifestXml(ReadFile(root_ / "files.xml"));
    std::vector<ParsedEntry> all = manifest.entries;
    // The self entry has a stream as well, so it is checked with the rest.
    all.push_back(*manifest.self);
    for (const auto& entry : all) {
        std::string path = entry.path;
        // Manifest paths use backslashes; on disk the stream lies at the slash form plus .bz2.
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string stream = ReadFile(root_ / (path + ".bz2"));
        // The listed size is that of the compressed stream, not of the content.
        EXPECT_EQ(static_cast<std::int64_t>(stream.size()), entry.size) << path;
        auto contents = DecompressStreams(stream);
        // Each file must give exactly one bzip2 stream.
        ASSERT_TRUE(contents && contents->size() == 1) << path;
        EXPECT_EQ(contents->front(), ReadFile(game_ / path));
        EXPECT_EQ(Md5Hex(contents->front()), entry.hash) << path;
    }
}

TEST_F(PublishFolderTest, RepublishingAnUnchangedFolderRewritesNothing) {
    ASSERT_EQ(Publish().exitCode, 0);
    const std::string manifest = ReadFile(root_ / "files.xml");
    const auto files = Snapshot(root_);

    ProcessResult again = Publish();
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("0 changed, 7 reused, 0 removed"), std::string::npos) << again.out;
    EXPECT_EQ(ReadFile(root_ / "files.xml"), manifest);
    // Equal inodes and times show that no file was replaced or touched, not merely that the bytes
    // match.
    EXPECT_EQ(Snapshot(root_), files) << "no stream and no manifest was rewritten";
}

TEST_F(PublishFolderTest, ChangingOneFileChangesOnlyItsEntryWithANewerTimestamp) {
    ASSERT_EQ(Publish().exitCode, 0);
    const ParsedManifest before = ParseManifestXml(ReadFile(root_ / "files.xml"));
    const auto files_before = Snapshot(root_);
    // The new content also differs in length, so both size and hash must change.
    WriteFile(game_ / "data" / "R&D.txt",
              "research & development, second edition\n" + SampleBytes(4000, 9));

    ProcessResult result = Publish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const ParsedManifest after = ParseManifestXml(ReadFile(root_ / "files.xml"));
    ASSERT_EQ(after.entries.size(), before.entries.size());
    // The changed entry must pass the newest stamp of the whole earlier manifest, not just its own
    // old one.
    double newest_before = 0;
    for (const auto& entry : before.entries) {
        newest_before = std::max(newest_before, TimestampValue(*entry.timestamp));
    }
    for (std::size_t i = 0; i < after.entries.size(); ++i) {
        const ParsedEntry& old_entry = before.entries[i];
        const ParsedEntry& new_entry = after.entries[i];
        // Entry order stays the same across runs, so entries are paired by index.
        ASSERT_EQ(new_entry.path, old_entry.path);
        EXPECT_EQ(new_entry.element, old_entry.element);
        EXPECT_EQ(new_entry.once, old_entry.once);
        if (new_entry.path == "data\\R&D.txt") {
            EXPECT_NE(new_entry.hash, old_entry.hash);
            EXPECT_NE(new_entry.size, old_entry.size);
            EXPECT_GT(TimestampValue(*new_entry.timestamp), newest_before);
        } else {
            EXPECT_EQ(new_entry.hash, old_entry.hash) << new_entry.path;
            EXPECT_EQ(new_entry.size, old_entry.size) << new_entry.path;
            EXPECT_EQ(new_entry.timestamp, old_entry.timestamp) << new_entry.path;
        }
    }
    EXPECT_EQ(after.self->hash, before.self->hash);
    auto files_after = Snapshot(root_);
    for (const auto& [name, identity] : files_before) {
        // Only the manifest and the changed file's stream may get a new identity; a name gone from
        // files_after is inserted by operator[] with a default identity and so fails the equality.
        if (name == "files.xml" || name == "data/R&D.txt.bz2") {
            EXPECT_NE(files_after[name], identity) << name;
        } else {
            EXPECT_EQ(files_after[name], identity) << name << " was rewritten";
        }
    }
}

TEST(PublishTimestamps, NewStampsPassEvenAPreviousStampFromTheFuture) {
    TempDir dir;
    WriteFile(dir.Path() / "game" / "a.txt", "new content");
    // A previous manifest whose newest stamp lies in the year 3000 (a clock set wrong once).
    const double future = 32503680000.0;
    char bits[17];
    // The stamp is written the way the manifest stores it: the 16 hex digits of the double's bits.
    std::snprintf(bits, sizeof(bits), "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(future)));
    WriteFile(dir.Path() / "root" / "files.xml",
              std::string("<files>\n<normal path=\"gone.txt\" size=\"14\" "
                          "hash=\"d41d8cd98f00b204e9800998ecf8427e\" timestamp=\"") +
                  bits + "\" />\n</files>\n");
    // The previous manifest names only gone.txt, so after this run a.txt must be the only entry.
    ProcessResult result = RunPublish(dir.Path() / "game", dir.Path() / "root");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ParsedManifest manifest = ParseManifestXml(ReadFile(dir.Path() / "root" / "files.xml"));
    ASSERT_EQ(manifest.entries.size(), 1u);
    // The new stamp must exceed the previous newest even when that one lies past the current
    // clock.
    EXPECT_GT(TimestampValue(*manifest.entries[0].timestamp), future);
}

TEST_F(PublishFolderTest, RemovedFilesLoseTheirEntryAndTheirStream) {
    ASSERT_EQ(Publish().exitCode, 0);
    // Removes the only critical file together with its folders.
    fs::remove_all(game_ / "data" / "maps");
    ProcessResult result = Publish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("1 removed"), std::string::npos) << result.out;
    EXPECT_EQ(ReadFile(root_ / "files.xml").find("level 1.map"), std::string::npos);
    // The folder that held the removed stream goes as well once it is empty, while the sibling
    // stream in data stays.
    EXPECT_FALSE(fs::exists(root_ / "data" / "maps")) << "its stream and emptied folder go";
    EXPECT_TRUE(fs::exists(root_ / "data" / "big.bin.bz2"));
}

TEST_F(PublishFolderTest, FlagsComeFromARulesFile) {
    // Lines starting with # are comments; the exclude pattern has no folder part, so it drops the
    // folder Übersicht and everything under it.
    WriteFile(dir_.Path() / "rules.txt",
              "# flags\ncritical data/*.bin\nonce *.dat\nexclude \u00dcbersicht\n");
    ProcessResult result =
        RunPublish(game_, root_, {"--rules", (dir_.Path() / "rules.txt").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ParsedManifest manifest = ParseManifestXml(ReadFile(root_ / "files.xml"));
    // Without SampleOptions no self entry is written, and launcher.exe appears as a normal entry.
    EXPECT_FALSE(manifest.self);
    std::map<std::string, ParsedEntry> by_path;
    for (const auto& entry : manifest.entries) {
        by_path[entry.path] = entry;
    }
    // Seven files minus the excluded one, launcher.exe now among them.
    EXPECT_EQ(by_path.size(), 6u);
    EXPECT_EQ(by_path["data\\big.bin"].element, "critical");
    EXPECT_TRUE(by_path["empty.dat"].once);
    EXPECT_EQ(by_path["launcher.exe"].element, "normal");
    EXPECT_EQ(by_path.count("\u00dcbersicht\\\u00ebl an.txt"), 0u);
}

// Creates a/b/c/.../file below `base` one level at a time, so the whole path may exceed
// the system's path limit.
void MakeDeepFile(const fs::path& base, const std::vector<std::string>& folders,
                  const std::string& file) {
    // Each level is opened relative to the previous descriptor, so no call passes more than one
    // name; each descriptor is closed once the next one is open.
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& folder : folders) {
        ::mkdirat(fd, folder.c_str(), 0755);
        int next = ::openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    // The file at the bottom is created empty.
    int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT, 0644);
    ::close(out);
    ::close(fd);
}

std::string Repeat(const std::string& unit, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// One refused-name case: make damages the game folder, and it is also given a folder outside it;
// expected_message is a piece the error output must contain.
struct RefusedName {
    const char* label;
    std::function<void(const fs::path& game, const fs::path& outside)> make;
    std::string expected_message;
};

TEST(PublishRefusesNames, NothingIsPublishedAndTheNameIsShown) {
    // Each name case also has its own expected message piece; the second depth case uses 16
    // folders of 255 bytes each, which is over 4095 bytes in UTF-8 but only about 1381 units.
    const std::vector<RefusedName> cases = {
        {"not UTF-8", [](auto& g, auto&) { WriteFile(g / "bad\xff.txt", "x"); }, "bad\\xFF.txt"},
        {"backslash", [](auto& g, auto&) { WriteFile(g / "back\\slash.txt", "x"); },
         "back\\slash.txt: the name holds a backslash"},
        {"control character", [](auto& g, auto&) { WriteFile(g / "tab\tname.txt", "x"); },
         "tab\\x09name.txt: the name holds a control character"},
        {"double quote", [](auto& g, auto&) { WriteFile(g / "say\"hi\".txt", "x"); },
         "double quote"},
        {"less-than", [](auto& g, auto&) { WriteFile(g / "sub" / "a<b.txt", "x"); }, "sub/a<b.txt"},
        {"star", [](auto& g, auto&) { WriteFile(g / "star*.txt", "x"); }, "star*.txt"},
        {"too many UTF-16 units",
         [](auto& g, auto&) {
             // 20 folders of 200 characters and a file of 200, plus 20 separators: 4220 units,
             // past the 4094 limit.
             MakeDeepFile(g, std::vector<std::string>(20, Repeat("d", 200)), Repeat("f", 200));
         },
         "UTF-16 units long"},
        {"too many UTF-8 bytes",
         [](auto& g, auto&) {
             // 85 euro signs (255 bytes, 85 units) per name.
             MakeDeepFile(g, std::vector<std::string>(16, Repeat("\u20ac", 85)), "f.txt");
         },
         "bytes long in UTF-8"},
        {"letter case only",
         [](auto& g, auto&) {
             // Two paths that differ only in letter case, both distinct files on this file system.
             WriteFile(g / "Data" / "Map.txt", "1");
             WriteFile(g / "data" / "map.txt", "2");
         },
         "only in letter case"},
        {"link outside",
         [](auto& g, auto& outside) { fs::create_symlink(outside / "secret.txt", g / "out.txt"); },
         "out.txt: symbolic link leads outside the game folder"},
        {"link to a folder",
         [](auto& g, auto&) {
             fs::create_directories(g / "real");
             // The target is relative and stays inside the game folder, so the refusal is for
             // linking to a folder, not for leaving it.
             fs::create_directory_symlink("real", g / "alias");
         },
         "alias: symbolic link to a folder"},
        {"broken link",
         [](auto& g, auto&) { fs::create_symlink("nowhere.txt", g / "dangling.txt"); },
         "dangling.txt: broken symbolic link"},
    };
    // Each case uses its own temporary folder: a good publication into used_root, then the damage,
    // then a publish into both a root that does not exist yet and the used one.
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.label);
        TempDir dir;
        fs::path game = dir.Path() / "game";
        fs::path fresh_root = dir.Path() / "fresh";
        fs::path used_root = dir.Path() / "used";
        WriteFile(game / "good.txt", "good");
        WriteFile(dir.Path() / "secret.txt", "secret");
        // Publishing before the damage gives the manifest and snapshot the refused runs are
        // compared against.
        ASSERT_EQ(RunPublish(game, used_root).exitCode, 0);
        const std::string manifest = ReadFile(used_root / "files.xml");
        const auto files = Snapshot(used_root);

        refused.make(game, dir.Path());
        for (const fs::path& root : {fresh_root, used_root}) {
            ProcessResult result = RunPublish(game, root);
            // Exit code 3 is the refused-name outcome, apart from 2 for usage errors and 1 for
            // missing or nested folders.
            EXPECT_EQ(result.exitCode, 3) << result.err;
            EXPECT_NE(result.err.find(refused.expected_message), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("nothing was published"), std::string::npos);
        }
        // A refusal leaves no trace: the fresh root is never created, and the used root keeps its
        // manifest and every file identity.
        EXPECT_FALSE(fs::exists(fresh_root)) << "not even the root is created";
        EXPECT_EQ(ReadFile(used_root / "files.xml"), manifest);
        EXPECT_EQ(Snapshot(used_root), files);
    }
}

TEST(PublishCommandLine, HelpUsageErrorsAndMissingFolders) {
    ProcessResult help = RunProcess({TAVRUNE_PUBLISH_EXE, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tavrune-publish GAME_DIR SERVER_ROOT"), std::string::npos);
    // No arguments, and an unknown option after the two folders, are usage errors with exit code
    // 2.
    EXPECT_EQ(RunProcess({TAVRUNE_PUBLISH_EXE}).exitCode, 2);
    EXPECT_EQ(RunProcess({TAVRUNE_PUBLISH_EXE, "a", "b", "--bogus"}).exitCode, 2);
    TempDir dir;
    ProcessResult missing = RunPublish(dir.Path() / "no-such-game", dir.Path() / "root");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open the game folder"), std::string::npos) << missing.err;
    fs::create_directories(dir.Path() / "game");
    // A root inside the game folder is refused; the message covers either folder lying inside the
    // other.
    ProcessResult nested = RunPublish(dir.Path() / "game", dir.Path() / "game" / "root");
    EXPECT_EQ(nested.exitCode, 1);
    EXPECT_NE(nested.err.find("must not lie inside one another"), std::string::npos);
}

}  // namespace
}  // namespace tavrune::publish_test
