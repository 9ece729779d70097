// The headless front end replaces itself with the build the manifest names as `self`.

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace tavrune::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kProgram[] = "tavrune-update";

class SelfUpdateEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        // The "new build": the same program with other stamped settings, so other bytes.
        const test::ProcessResult stamp = test::RunProcess(
            {TAVRUNE_KITMAKER_EXE, TAVRUNE_UPDATE_EXE, "--news-url", "https://news.example/v2/",
             "-o", (game_.GameDir() / kProgram).string()});
        ASSERT_EQ(stamp.exitCode, 0) << stamp.err;
        game_.WriteGameFile("data/a.dat", "payload\n");
        game_.Publish({"--self", kProgram});
        game_.Serve();

        // The installation runs the old build.
        fs::create_directories(game_.InstallDir());
        fs::copy_file(TAVRUNE_UPDATE_EXE, Installed(), fs::copy_options::overwrite_existing);
        fs::permissions(Installed(), fs::perms::owner_all, fs::perm_options::add);
    }

    fs::path Installed() const { return game_.InstallDir() / kProgram; }

    test::ProcessResult RunInstalled() {
        return test::RunProcess({Installed().string(), "--base-url", game_.BaseUrl(), "--dir",
                                 game_.InstallDir().string(), "--json"},
                                {}, 120);
    }

    PublishedGame game_;
};

TEST_F(SelfUpdateEndToEnd, TheNewBuildTakesOverAndRunsWithTheSameOptions) {
    const test::ProcessResult result = RunInstalled();
    // The old build ends with its own code; its script swaps the files and starts the new
    // build, whose events follow on the same output once it has run.
    EXPECT_EQ(result.exitCode, 8) << result.err;
    const std::vector<json> events = ParseEvents(result.out);
    std::vector<int> exits;
    for (const json& e : events) {
        if (e["event"] == "exit") exits.push_back(e["code"]);
    }
    ASSERT_EQ(exits.size(), 2u) << result.out << result.err;
    EXPECT_EQ(exits[0], 8);
    EXPECT_EQ(exits[1], 0);

    EXPECT_TRUE(test::ReadFile(Installed()) == test::ReadFile(game_.GameDir() / kProgram));
    EXPECT_EQ(fs::status(Installed()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_FALSE(fs::exists(game_.InstallDir() / "update.sh"));
    EXPECT_FALSE(fs::exists(game_.InstallDir() / (std::string(kProgram) + ".new")));
    // The new build brought the game files.
    EXPECT_EQ(test::ReadFile(game_.InstallDir() / "data/a.dat"), "payload\n");
}

TEST_F(SelfUpdateEndToEnd, AMismatchingDownloadLeavesTheOldBuildAndWritesNoScript) {
    // The server's stream for the launcher holds other bytes than its digest says.
    fs::copy_file(game_.ServerRoot() / "data/a.dat.bz2",
                  game_.ServerRoot() / (std::string(kProgram) + ".bz2"),
                  fs::copy_options::overwrite_existing);
    const std::string before = test::ReadFile(Installed());

    const test::ProcessResult result = RunInstalled();
    EXPECT_EQ(result.exitCode, 6) << result.err;
    const std::vector<json> events = ParseEvents(result.out);
    bool mismatch = false;
    for (const json& e : events) {
        if (e["event"] == "message" && e["text"] == "Hashes mismatch!") mismatch = true;
    }
    EXPECT_TRUE(mismatch) << result.out;
    EXPECT_TRUE(test::ReadFile(Installed()) == before);
    EXPECT_FALSE(fs::exists(game_.InstallDir() / "update.sh"));
    EXPECT_FALSE(fs::exists(game_.InstallDir() / "data/a.dat"));  // the run ended at the self-update
}

}  // namespace
}  // namespace tavrune::e2e
