// An installation brought to its manifest by the real publisher, server and headless front end.

#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.h"
#include "update_server.h"

namespace tavrune::e2e {
namespace {

namespace fs = std::filesystem;
using test::RandomBytes;

// The hint the updater puts after a newline behind the name of a file it could not fetch; the
// batch test below compares the whole message text against it.
constexpr char kCaseSensitive[] = "Path is case-sensitive - try to correct it.";

std::string Text(const std::string& topic, std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) text += topic + " line " + std::to_string(i) + "\n";
    return text;
}

// Counts the recorded request lines that contain `what` anywhere; the callers pass the method, the
// path and the closing quote, so a longer path that merely starts the same way is not counted.
int Count(const std::vector<std::string>& requests, const std::string& what) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const std::string& r) {
        return r.find(what) != std::string::npos;
    }));
}

// Each test starts from one published and served game of nine files, then installs it, alters the
// installation or the server root, and runs the updater again.
class UpdateEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        game_.WriteGameFile("readme.txt", Text("readme", 200));
        game_.WriteGameFile("data/maps/region01.map", Text("region one", 3000));
        game_.WriteGameFile("data/maps/region02.map", Text("region two", 3000));
        // Random bytes do not compress, so this file's stream stays about as large as the file.
        game_.WriteGameFile("data/sounds/wind.ogg", RandomBytes(300'000, 7));
        // Non-ASCII folder and file names with a space go through path conversion and
        // percent-escaping in the batch request.
        game_.WriteGameFile("données/карта ダンジョン.dat", Text("non-ascii", 500));
        // The space and the ampersand must be escaped wherever this name is sent to the server.
        game_.WriteGameFile("Tom & Jerry.txt", "cat and mouse\n");
        // Because its stream passes the single-file limit, this file is fetched alone by a GET of
        // its own address, which the first test counts.
        game_.WriteGameFile("big/world.pak", RandomBytes(10'000'000, 11));  // stream > 9 MiB
        game_.WriteGameFile("config/game.cfg", "fullscreen=1\n");
        game_.WriteGameFile("user.ini", "name=player\n");
        // Files matching "*.cfg" are published as critical, so they are digested even in a quick
        // check; user.ini is once-only and is written only while it is missing.
        game_.Publish({"--critical", "*.cfg", "--once", "user.ini"});
        game_.Serve();
    }

    // Every file of the game folder lies in the installation with the same content.
    void ExpectInstalled() {
        // Walks the source game folder rather than the installation, so extra files such as the
        // client's data.dat are ignored; the ASSERT ends the helper at the first missing file.
        for (const auto& entry : fs::recursive_directory_iterator(game_.GameDir())) {
            if (!entry.is_regular_file()) continue;
            const fs::path relative = fs::relative(entry.path(), game_.GameDir());
            const fs::path installed = game_.InstallDir() / relative;
            ASSERT_TRUE(fs::exists(installed)) << relative;
            EXPECT_TRUE(test::ReadFile(installed) == test::ReadFile(entry.path())) << relative;
        }
    }

    // Status index 6 goes with "Download complete", so a fresh install must end having fetched
    // files and with every one of them in place.
    UpdateRun InstallFresh() {
        UpdateRun run = game_.Update();
        EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
        EXPECT_EQ(run.StatusIndex(), 6);
        ExpectInstalled();
        return run;
    }

    fs::path Installed(const std::string& relative) const { return game_.InstallDir() / relative; }

    PublishedGame game_;
};

TEST_F(UpdateEndToEnd, FreshFolderIsBroughtToTheManifestThenQuicklyChecked) {
    const UpdateRun first = InstallFresh();
    EXPECT_EQ(first.Statuses().back(), "Download complete, You may start the game");
    const auto requests = game_.TakeRequests();
    // One GET for the big file shows it left the batches; a readme GET of zero shows small files
    // went only by POST.
    EXPECT_EQ(Count(requests, "\"GET /big/world.pak.bz2\""), 1);   // alone, by its own address
    EXPECT_GE(Count(requests, "\"POST /download.php\""), 1);        // the small ones in batches
    EXPECT_EQ(Count(requests, "\"GET /readme.txt.bz2\""), 0);
    // The client folder now holds the newest fetched timestamp as eight bytes, read by the next
    // quick check.
    const std::string dataFile = test::ReadFile(Installed("varo_system_en/data.dat"));
    EXPECT_EQ(dataFile.size(), 8u);

    // The second run is a quick check: the recorded timestamp lets it settle every file without
    // fetching, so the manifest is its only request (status 7, "All files are up to date").
    const UpdateRun second = game_.Update();
    EXPECT_EQ(second.process.exitCode, 0) << second.process.err;
    EXPECT_EQ(second.StatusIndex(), 7);
    EXPECT_EQ(second.Statuses().back(), "All files are up to date, You may start the game");
    const auto again = game_.TakeRequests();
    ASSERT_EQ(again.size(), 1u);  // the manifest only
    EXPECT_NE(again[0].find("\"GET /files.xml\""), std::string::npos);
}

TEST_F(UpdateEndToEnd, FullCheckFindsChangedTruncatedAndDeletedFiles) {
    InstallFresh();
    std::string changed = test::ReadFile(Installed("data/maps/region01.map"));
    changed[100] ^= 0x20;  // same size, other content
    test::WriteFile(Installed("data/maps/region01.map"), changed);
    // Truncating to 10 bytes and deleting readme.txt give two more kinds of damage alongside the
    // same-size change above.
    fs::resize_file(Installed("données/карта ダンジョン.dat"), 10);
    fs::remove(Installed("readme.txt"));
    // Discards the requests of the fresh install so only those of the runs below are recorded.
    game_.TakeRequests();

    // A quick check trusts the timestamps: only the deleted file comes back.
    const UpdateRun quick = game_.Update();
    EXPECT_EQ(quick.process.exitCode, 0) << quick.process.err;
    EXPECT_TRUE(fs::exists(Installed("readme.txt")));
    EXPECT_EQ(fs::file_size(Installed("données/карта ダンジョン.dat")), 10u);

    // With --full-check every file is digested, so the changed and the truncated file are fetched
    // again; status 6 confirms something was downloaded.
    const UpdateRun full = game_.Update({"--full-check"});
    EXPECT_EQ(full.process.exitCode, 0) << full.process.err;
    EXPECT_EQ(full.StatusIndex(), 6);
    ExpectInstalled();
}

TEST_F(UpdateEndToEnd, CriticalFilesAreDigestedEvenInAQuickCheck) {
    InstallFresh();
    // Only the content changes; the file still exists, yet the quick check restores it because
    // "*.cfg" was published as critical.
    test::WriteFile(Installed("config/game.cfg"), "fullscreen=0\n");
    const UpdateRun quick = game_.Update();
    EXPECT_EQ(quick.process.exitCode, 0) << quick.process.err;
    EXPECT_EQ(quick.StatusIndex(), 6);
    EXPECT_EQ(test::ReadFile(Installed("config/game.cfg")), "fullscreen=1\n");
}

TEST_F(UpdateEndToEnd, AnExistingOnceOnlyFileIsNeverTouched) {
    InstallFresh();
    test::WriteFile(Installed("user.ini"), "name=my own\n");
    // Even a full check leaves the existing once-only file as the user wrote it, so nothing is
    // fetched and the status is 7.
    const UpdateRun full = game_.Update({"--full-check"});
    EXPECT_EQ(full.process.exitCode, 0) << full.process.err;
    EXPECT_EQ(full.StatusIndex(), 7);
    EXPECT_EQ(test::ReadFile(Installed("user.ini")), "name=my own\n");

    // Once the file is gone, a plain quick run writes the published content back.
    fs::remove(Installed("user.ini"));
    EXPECT_EQ(game_.Update().process.exitCode, 0);
    EXPECT_EQ(test::ReadFile(Installed("user.ini")), "name=player\n");
}

TEST_F(UpdateEndToEnd, AMissingNameInABatchIsReported) {
    // Removing the compressed stream from the server root leaves region02 out of the batch reply
    // although the manifest still lists it.
    fs::remove(game_.ServerRoot() / "data/maps/region02.map.bz2");
    const UpdateRun run = game_.Update();
    EXPECT_EQ(run.process.exitCode, 7) << run.process.err;  // a file could not be fetched
    const auto messages = run.OfKind("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["caption"], "Unable to download...");
    // The name is shown in manifest form, with backslashes, followed by the case hint.
    EXPECT_EQ(messages[0]["text"], std::string("data\\maps\\region02.map\n") + kCaseSensitive);
    EXPECT_EQ(run.OfKind("close").size(), 1u);
    // Status index 3 is "Could not update files"; no timestamp record is written after a failed
    // fetch.
    EXPECT_EQ(run.StatusIndex(), 3);
    EXPECT_FALSE(fs::exists(Installed("varo_system_en/data.dat")));
}

// A server that answers the manifest but cuts every file transfer half-way.
TEST_F(UpdateEndToEnd, ACutConnectionLeavesTheInstallationAsItWas) {
    InstallFresh();
    const std::string dataFile = test::ReadFile(Installed("varo_system_en/data.dat"));
    const std::string oldRegion = test::ReadFile(Installed("data/maps/region01.map"));

    // Republishing with new content for region01 gives the installation exactly one changed file
    // to fetch from the cutting server.
    game_.WriteGameFile("data/maps/region01.map", Text("region one, second edition", 3000));
    game_.Publish({"--critical", "*.cfg", "--once", "user.ini"});
    test::LoopbackServer cutting;
    const fs::path root = game_.ServerRoot();
    cutting.Routes().Get("/files.xml", [root](const httplib::Request&, httplib::Response& res) {
        res.set_content(test::ReadFile(root / "files.xml"), "text/xml");
    });
    const std::string stream = test::ReadFile(root / "data/maps/region01.map.bz2");
    // The first call, at offset 0, sends the first half of the stream; the next call's offset
    // equals that half, so it returns false and the chunked reply breaks off, e.g. a 1000-byte
    // stream stops after 500 bytes.
    auto half = [stream](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= stream.size() / 2) return false;  // cut the connection
        sink.write(stream.data(), stream.size() / 2);
        return true;
    };
    cutting.Routes().Post("/download.php", [half](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", half);
    });
    cutting.Start();

    // Runs the build directly against the cutting server; exit code 7 is the same code a missing
    // file gives.
    const test::ProcessResult run = test::RunProcess(
        {TAVRUNE_UPDATE_EXE, "--base-url", cutting.BaseUrl(), "--dir", game_.InstallDir().string(),
         "--json"});
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_EQ(test::ReadFile(Installed("data/maps/region01.map")), oldRegion);
    EXPECT_EQ(test::ReadFile(Installed("varo_system_en/data.dat")), dataFile);
    // Only the two published map files may remain in the folder: the broken transfer leaves no
    // partial or temporary file next to them.
    for (const auto& entry : fs::directory_iterator(Installed("data/maps"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "region01.map" || name == "region02.map") << "left behind: " << name;
    }
}

}  // namespace
}  // namespace tavrune::e2e
