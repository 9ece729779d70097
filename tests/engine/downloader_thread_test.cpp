/*
 * Drives TDownloaderThread against loopback HTTP and HTTPS servers and checks what it reports
 * through a RecordingSink: bar maxima and size texts while the manifest arrives, the status
 * sequence, messages and errors on failure, and the closing block of display settings. Each run
 * fills DownloadSettings, calls Start and WaitFor, and only then reads Outcome(); calling
 * Terminate() before Start() ends a run before its file check. Three free functions of the same
 * header are tested directly: the ordering of large entries, the choice of the newest entry, and
 * the eight-byte timestamp record in data.dat. Every fixture test runs in its own temporary
 * working directory, which manifest paths resolve against.
 */
#include "tavrune/downloader_thread.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "loopback_server.h"
#include "recording_sink.h"
#include "update_server.h"
#include "tavrune/errors.h"

namespace tavrune {
namespace {

using test::LoopbackServer;
using test::RecordingSink;
using test::TempDir;

// A well-formed 32-digit hex digest, so every entry passes the manifest's hash check.
constexpr char kHash[] = "0123456789abcdef0123456789abcdef";

// Builds `entries` once-only entries data\\f0.dat, data\\f1.dat and so on, each declared 100
// bytes; a large count makes the manifest body long.
std::string Manifest(int entries) {
    std::string text = "<files>\n";
    for (int i = 0; i < entries; ++i) {
        // Once-only entries whose files exist: settled without reading them.
        text += "<normal path=\"data\\f" + std::to_string(i) + ".dat\" size=\"100\" hash=\"" +
                kHash + "\" timestamp=\"41d9c4b1a0000000\" once=\"\" />\n";
    }
    return text + "</files>\n";
}

// Creates the files of Manifest(entries) in the working directory.
void CreateManifestFiles(int entries) {
    // The files are created empty although the manifest says 100 bytes; for once-only entries
    // existence alone settles them.
    for (int i = 0; i < entries; ++i) test::WriteFile("data/f" + std::to_string(i) + ".dat", "");
}

// Runs each test in a temporary working directory, against which manifest paths resolve.
class UpdateRun : public testing::Test {
protected:
    TempDir dir;
    // Members are built in declaration order, so the directory exists before the working directory
    // moves into it, and the move is undone before the directory is removed.
    test::WorkingDirectory cwd{dir.Path()};
};

// Collects what one run leaves behind; the outcome stays Running until RunUpdate fills it in.
struct RunState {
    RecordingSink sink;
    double lastTimestamp = 0.0;
    RunOutcome outcome = RunOutcome::Running;
};

// Runs one update run against `baseUrl` to its end.
void RunUpdate(RunState& run, const std::string& baseUrl, bool skipPeer = false, bool skipHost = false) {
    DownloadSettings settings;
    // Widens byte by byte, which is correct only for ASCII addresses such as the loopback ones
    // used here.
    settings.BaseUrl = std::u16string(baseUrl.begin(), baseUrl.end());
    // The folder of this path is where data.dat would go, as DataFilePath shows at the end.
    settings.ClientExe = u"varo_system_en\\tr.exe";
    settings.Sink = &run.sink;
    settings.SkipPeerVerify = skipPeer;
    settings.SkipHostVerify = skipHost;
    // Outcome is read only after WaitFor has returned.
    TDownloaderThread thread(true, settings, run.lastTimestamp);
    thread.Start();
    thread.WaitFor();
    run.outcome = thread.Outcome();
}

// The closing block: every bar at 1 of 1, size and speed blank, labels hidden, buttons enabled and
// no taskbar progress; runs that raise an error skip it.
void ExpectEndBlock(const RecordingSink& sink) {
    const auto now = sink.Now();
    EXPECT_EQ(now.fileMax, 1);
    EXPECT_EQ(now.filePosition, 1);
    EXPECT_EQ(now.totalMax, 1);
    EXPECT_EQ(now.totalPosition, 1);
    EXPECT_EQ(now.size, "");
    EXPECT_EQ(now.speed, "");
    EXPECT_FALSE(now.labelsVisible);
    EXPECT_TRUE(now.buttonsEnabled);
    EXPECT_EQ(now.taskbar, TaskbarState::NoProgress);
}

TEST_F(UpdateRun, FetchesTheManifestWithItsLengthDrivingTheBars) {
    const std::string manifest = Manifest(2000);
    CreateManifestFiles(2000);
    LoopbackServer server;
    server.Routes().Get("/files.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest, "text/xml");
    });
    server.Start();

    RunState run;
    RunUpdate(run, server.BaseUrl());

    EXPECT_EQ(run.outcome, RunOutcome::UpToDate);
    EXPECT_TRUE(run.sink.Messages().empty());
    EXPECT_TRUE(run.sink.Errors().empty());
    // The announced length sized both bars before any body arrived.
    const auto displays = run.sink.Displays();
    const auto sized = std::find_if(displays.begin(), displays.end(),
                                    [](const DisplayUpdate& d) { return d.totalMax.has_value(); });
    ASSERT_NE(sized, displays.end());
    // Both maxima equal the announced body length and the total position starts at 0 before any
    // body byte is counted.
    EXPECT_EQ(*sized->fileMax, static_cast<std::int64_t>(manifest.size()));
    EXPECT_EQ(*sized->totalMax, static_cast<std::int64_t>(manifest.size()));
    EXPECT_EQ(*sized->totalPosition, 0);
    // Bytes times 0.000001 with one decimal, so a 150,000-byte manifest shows "0.1 MB of 0.2 MB"
    // partway and "0.2 MB of 0.2 MB" when whole.
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%.1f MB of %.1f MB", manifest.size() * 0.000001,
                  manifest.size() * 0.000001);
    ASSERT_FALSE(run.sink.SizeTexts().empty());
    EXPECT_EQ(run.sink.SizeTexts()[run.sink.SizeTexts().size() - 2], expected);
    // "Downloading updates list", cleared once the manifest has arrived, then the check.
    const std::vector<std::string> statuses = {
        "Downloading updates list", "", "Checking files, please wait...", "",
        "All files are up to date, You may start the game"};
    EXPECT_EQ(run.sink.StatusHistory(), statuses);
    // Index 8 while the list downloads, 1 during the check, 7 at the end when everything is up to
    // date.
    EXPECT_EQ(run.sink.StatusIndices(), (std::vector<int>{8, 1, 7}));
    ExpectEndBlock(run.sink);
}

TEST_F(UpdateRun, WithoutContentLengthTheMaximaStay) {
    LoopbackServer server;
    server.Routes().Get("/files.xml", [&](const httplib::Request&, httplib::Response& res) {
        // The whole body is written and closed on the first call; a chunked reply carries no
        // Content-Length header.
        res.set_chunked_content_provider("text/xml", [](size_t, httplib::DataSink& sink) {
            const std::string body = Manifest(3);
            sink.write(body.data(), body.size());
            sink.done();
            return true;
        });
    });
    server.Start();

    CreateManifestFiles(3);
    RunState run;
    RunUpdate(run, server.BaseUrl());
    EXPECT_EQ(run.outcome, RunOutcome::UpToDate);
    ASSERT_FALSE(run.sink.SizeTexts().empty());
    // The bars keep their initial maximum of 100 bytes, shown as 0.0 MB.
    EXPECT_EQ(run.sink.SizeTexts().front(), "0.0 MB of 0.0 MB");
    // No display before the check (status 1 sets the maximum to the entry count) changed it.
    for (const DisplayUpdate& d : run.sink.Displays()) {
        // Scanning stops at the first display with status index 1, where the check resizes the
        // bars to the entry count.
        if (d.status && d.status->SingleEntry() == 1) break;
        EXPECT_FALSE(d.totalMax.has_value());
    }
}

TEST_F(UpdateRun, UnreachableServerReportsAndEnds) {
    int port = 0;
    {
        // Closing this server at the end of the block frees the port, so the run's connection is
        // refused.
        LoopbackServer closed;  // take a free port, then close it again
        closed.Start();
        port = closed.Port();
    }
    RunState run;
    RunUpdate(run, "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(run.outcome, RunOutcome::TransferFailed);
    ASSERT_EQ(run.sink.Messages().size(), 1u);
    EXPECT_EQ(run.sink.Messages()[0].caption, "Unable to download...");
    EXPECT_EQ(run.sink.Messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(run.sink.Now().statusIndex, 3);
    EXPECT_EQ(run.sink.Now().status, "Could not update files");
    ExpectEndBlock(run.sink);
}

// The 404 status does not stop parsing: the HTML page is read as the manifest and fails on its
// unclosed <hr>.
TEST_F(UpdateRun, ErrorPageFailsAsXml) {
    LoopbackServer server;
    server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("<html><body><h1>Not Found</h1><hr></body></html>", "text/html");
    });
    server.Start();
    RunState run;
    RunUpdate(run, server.BaseUrl());
    EXPECT_EQ(run.outcome, RunOutcome::ManifestRejected);
    ASSERT_EQ(run.sink.Messages().size(), 1u);
    EXPECT_EQ(run.sink.Messages()[0].caption, "Error in XML file!");
    EXPECT_EQ(run.sink.Messages()[0].text, "Start-end tags mismatch");
    // The status line is left blank, not set to "Could not update files".
    EXPECT_EQ(run.sink.Now().status, "");
    ExpectEndBlock(run.sink);
}

TEST_F(UpdateRun, BadHashShowsTheErrorAndKeepsButtonsDisabled) {
    LoopbackServer server;
    server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
        // "xyz" is not 32 hex digits, so parsing raises an error through the sink's error list
        // rather than a message.
        res.set_content("<files><normal path=\"a\" size=\"1\" hash=\"xyz\" /></files>", "text/xml");
    });
    server.Start();
    RunState run;
    RunUpdate(run, server.BaseUrl());
    EXPECT_EQ(run.outcome, RunOutcome::ErrorRaised);
    EXPECT_EQ(run.sink.Errors(), std::vector<std::string>{"Invalid hash: xyz"});
    EXPECT_FALSE(run.sink.Now().buttonsEnabled);
    // No closing block follows an error, so the total maximum is not set to 1.
    EXPECT_NE(run.sink.Now().totalMax, 1);  // no end block
}

TEST_F(UpdateRun, SelfSignedHttpsNeedsBothSkipOptions) {
    LoopbackServer server(/*tls=*/true);
    server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Manifest(1), "text/xml");
    });
    server.Start();
    CreateManifestFiles(1);
    struct Case {
        bool skipPeer, skipHost;
        RunOutcome outcome;
    } cases[] = {{false, false, RunOutcome::TransferFailed},
                 {true, false, RunOutcome::TransferFailed},
                 {true, true, RunOutcome::UpToDate}};
    for (const Case& c : cases) {
        RunState run;
        RunUpdate(run, server.BaseUrl(), c.skipPeer, c.skipHost);
        EXPECT_EQ(run.outcome, c.outcome) << c.skipPeer << c.skipHost;
        ExpectEndBlock(run.sink);
    }
}

TEST_F(UpdateRun, StopRequestBeforeTheCheckEndsTheRun) {
    LoopbackServer server;
    server.Routes().Get("/files.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Manifest(3), "text/xml");
    });
    server.Start();
    RecordingSink sink;
    double last = 0;
    DownloadSettings settings;
    const std::string base = server.BaseUrl();
    settings.BaseUrl = std::u16string(base.begin(), base.end());
    settings.Sink = &sink;
    TDownloaderThread thread(true, settings, last);
    // A stop requested before Start still lets the manifest download begin (status 8) but the run
    // never reaches the check.
    thread.Terminate();
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(thread.Outcome(), RunOutcome::Stopped);
    EXPECT_EQ(sink.StatusIndices(), std::vector<int>{8});  // never checked
    ExpectEndBlock(sink);
}

// Prints each message to standard error, resolving its texts with the sink's `texts`, so the death
// test can match the output.
class PrintingSink : public RecordingSink {
public:
    void ShowMessage(const UiText& text, const UiText& caption, MessageIcon icon) override {
        std::fprintf(stderr, "%s: %s\n", caption.Resolve(texts).c_str(), text.Resolve(texts).c_str());
    }
};

TEST(UpdateRunDeathTest, AddressWithoutSlashEndsWithCode1) {
    // The threadsafe style re-runs the test binary for the child instead of forking from this
    // threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char16_t* address : {u"", u"http://127.0.0.1:1/updates"}) {
        // The constructor alone ends the process with code 1, both for an empty address and for
        // one without a trailing slash; the regex escapes the parentheses and the question mark.
        EXPECT_EXIT(
            {
                PrintingSink sink;
                double last = 0;
                DownloadSettings settings;
                settings.BaseUrl = address;
                settings.Sink = &sink;
                TDownloaderThread thread(true, settings, last);
            },
            testing::ExitedWithCode(1),
            "Error: Address is not ending with \"/\"! \\(Did you use Kitmaker\\?\\)");
    }
}

TEST(FetchOrder, LargeEntriesMoveFirstAtTheLimit) {
    auto entry = [](const char16_t* path, std::int64_t size) {
        File f;
        f.path = path;
        f.size = size;
        return f;
    };
    // The limit is 9,437,184: a and e at exactly the limit stay behind, b at limit plus one and d
    // move to the front in their original order, and the terminator stays last.
    std::vector<File> files = {entry(u"a", 9'437'184), entry(u"b", 9'437'185), entry(u"c", 5),
                               entry(u"d", 20'000'000), entry(u"e", 9'437'184), File{}};
    MoveLargeEntriesFirst(files);
    std::vector<std::u16string> order;
    for (const File& f : files) order.push_back(f.path);
    EXPECT_EQ(order[0], u"b");
    EXPECT_EQ(order[1], u"d");
    EXPECT_TRUE(files.back().IsTerminator());
    for (std::size_t i = 2; i < files.size(); ++i) EXPECT_LE(files[i].size, SingleFileLimit);
}

TEST(NewestTimestamp, WrittenOnlyWhenStrictlyGreater) {
    auto stamped = [](double value) {
        File f;
        f.path = u"x";
        f.size = 1;
        f.timestamp = DoubleToTimestamp(value);
        return f;
    };
    const std::vector<File> files = {stamped(5.0), stamped(7.5), stamped(7.5), File{}};
    // Of the equal newest timestamps the first entry wins, files[1] rather than files[2]; an empty
    // list gives nullptr.
    EXPECT_EQ(NewestEntry(files), &files[1]);
    EXPECT_EQ(NewestEntry({}), nullptr);

    TempDir dir;
    const auto path = DataFilePath(dir.Path(), u"varo_system_en\\tr.exe");
    // data.dat goes into the folder of the client path under the given directory, or straight into
    // the directory when the path has no folder.
    EXPECT_EQ(path, dir.Path() / "varo_system_en/data.dat");
    std::filesystem::create_directories(path.parent_path());

    double last = 7.5;
    // A value equal to the last one is not recorded, and the file is not even created.
    EXPECT_FALSE(RecordNewestTimestamp(path, 7.5, last));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(RecordNewestTimestamp(path, 1765843200.25, last));
    EXPECT_EQ(last, 1765843200.25);
    const std::string bytes = test::ReadFile(path);
    ASSERT_EQ(bytes.size(), 8u);
    const std::uint64_t bits = DoubleToTimestamp(1765843200.25);
    // The eight stored bytes are the timestamp's bits, least significant byte first.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), (bits >> (8 * i)) & 0xFF) << i;
    }
    EXPECT_EQ(DataFilePath(dir.Path(), u"tr.exe"), dir.Path() / "data.dat");
}

TEST(NewestTimestamp, UncreatableDataFileRaisesAnErrorNamingIt) {
    TempDir dir;
    const auto path = dir.Path() / "missing-folder" / "data.dat";
    double last = 0;
    try {
        // The data file's folder does not exist, so recording must throw an EngineError whose text
        // contains the path, and the last value stays unchanged.
        RecordNewestTimestamp(path, 2.0, last);
        FAIL() << "no error raised";
    } catch (const EngineError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
    }
    EXPECT_EQ(last, 0);
}

}  // namespace
}  // namespace tavrune
