// The headless front end as a real process against a loopback server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "loopback_server.h"

namespace tavrune {
namespace {

using nlohmann::json;
using test::LoopbackServer;
using test::ProcessResult;
using test::RunProcess;
using test::TempDir;

// A 32-character hex string, used as a well-formed hash so that in its case only the timestamp
// attribute is wrong.
constexpr char kHash[] = "0123456789abcdef0123456789abcdef";

// Runs the update executable whose path TAVRUNE_UPDATE_EXE gives, with `args` following it.
ProcessResult Update(std::vector<std::string> args) {
    args.insert(args.begin(), TAVRUNE_UPDATE_EXE);
    return RunProcess(args);
}

// Treats stdout as one JSON object per newline-ended line. json::parse throws on a line that is
// not JSON, which fails the test.
std::vector<json> Events(const ProcessResult& result) {
    std::vector<json> events;
    std::size_t start = 0;
    while (start < result.out.size()) {
        const std::size_t end = result.out.find('\n', start);
        events.push_back(json::parse(result.out.substr(start, end - start)));
        start = end + 1;
    }
    return events;
}

// Keeps the events whose "event" field equals `kind`, in output order.
std::vector<json> OfKind(const std::vector<json>& events, const std::string& kind) {
    std::vector<json> found;
    for (const json& e : events) {
        if (e["event"] == kind) found.push_back(e);
    }
    return found;
}

class HeadlessFrontEnd : public testing::Test {
protected:
    // The route is registered before the server starts. The lambda captures the manifest by value
    // because the route outlives this call.
    void Serve(std::string manifest, int status = 200) {
        server_.Routes().Get("/files.xml", [manifest, status](const httplib::Request&,
                                                                 httplib::Response& res) {
            res.status = status;
            res.set_content(manifest, "text/xml");
        });
        server_.Start();
    }
    // The shared arguments are the server's base address, the temporary folder as --dir, and
    // --json for one event per line.
    std::vector<std::string> Args(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--base-url", server_.BaseUrl(), "--dir",
                                         dir_.Path().string(), "--json"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    LoopbackServer server_;
    TempDir dir_;
};

TEST_F(HeadlessFrontEnd, JsonFollowsTheRunAndEndsWithTheExitEvent) {
    Serve("<files>\n</files>\n");
    const ProcessResult result = Update(Args());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto events = Events(result);
    ASSERT_FALSE(events.empty()) << result.err;
    // The first four events come in a fixed order: labels shown, buttons disabled, status index 8,
    // then the manifest download status.
    EXPECT_EQ(events.front(), json::parse(R"({"event":"labels","visible":true})"));
    EXPECT_EQ(events[1], json::parse(R"({"event":"buttons","enabled":false})"));
    EXPECT_EQ(events[2], json::parse(R"({"event":"status_index","index":8})"));
    EXPECT_EQ(events[3], json::parse(R"({"event":"display","status":"Downloading updates list"})"));
    // "event" comes first on every line, so that scripts can dispatch on a prefix.
    EXPECT_EQ(result.out.rfind("{\"event\":", 0), 0u);
    const auto displays = OfKind(events, "display");
    // The first display that carries total_max must report 17 for this empty manifest.
    const auto sized = std::find_if(displays.begin(), displays.end(),
                                    [](const json& d) { return d.contains("total_max"); });
    ASSERT_NE(sized, displays.end());
    EXPECT_EQ((*sized)["total_max"], 17);
    EXPECT_EQ(displays.back()["total_max"], 1);  // the end block fills both bars
    const auto statuses = OfKind(events, "status_index");
    // The run ends at status index 7, and the loop below checks that the last status text shown is
    // the up-to-date message.
    EXPECT_EQ(statuses.back()["index"], 7);
    std::string lastStatus;
    for (const json& d : displays) {
        if (d.contains("status")) lastStatus = d["status"];
    }
    EXPECT_EQ(lastStatus, "All files are up to date, You may start the game");
    // At the end the taskbar progress is cleared and the buttons are enabled again.
    EXPECT_EQ(OfKind(events, "taskbar").back()["state"], "none");
    EXPECT_EQ(OfKind(events, "buttons").back()["enabled"], true);
    // The exit event comes last and repeats the process's exit code.
    EXPECT_EQ(events.back()["event"], "exit");
    EXPECT_EQ(events.back()["code"], result.exitCode);
}

TEST_F(HeadlessFrontEnd, OutcomesAndTheirExitCodes) {
    // Each case pairs a bad manifest with its exit code and the event kind that reports it. A
    // manifest that is not well-formed gives a message with caption and icon, also written to
    // stderr as "caption: text". Invalid attribute values give an error event.
    struct Case {
        const char* name;
        std::string manifest;
        int exitCode;
        const char* kind;     // the event that reports it
        const char* caption;  // for messages
        const char* text;
    } cases[] = {
        {"rejected", "<html><body>oops</html>", 4, "message", "Error in XML file!",
         "Start-end tags mismatch"},
        {"bad hash", "<f><normal path=\"a\" size=\"1\" hash=\"zz\"/></f>", 5, "error", nullptr,
         "Invalid hash: zz"},
        {"bad timestamp", "<f><normal path=\"a\" size=\"1\" hash=\"" + std::string(kHash) +
                              "\" timestamp=\"xyz\"/></f>", 5, "error", nullptr,
         "'0xxyz' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and folder, so the cases cannot affect one another.
        LoopbackServer server;
        // Capturing by reference holds up because server and c both live until the end of the loop
        // iteration.
        server.Routes().Get("/files.xml", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(c.manifest, "text/xml");
        });
        server.Start();
        TempDir dir;
        const ProcessResult result = Update({"--base-url", server.BaseUrl(), "--dir",
                                             dir.Path().string(), "--json"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const auto reports = OfKind(Events(result), c.kind);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]["text"], c.text);
        if (c.caption) {
            EXPECT_EQ(reports[0]["caption"], c.caption);
            EXPECT_EQ(reports[0]["icon"], "error");
            EXPECT_NE(result.err.find(std::string(c.caption) + ": " + c.text), std::string::npos);
        }
    }
}

// A base address without the trailing slash gives exactly two events, the message and the exit,
// and exit code 1.
TEST(HeadlessFrontEndAddress, MissingSlashEndsWithCode1) {
    TempDir dir;
    const ProcessResult result = Update({"--base-url", "http://127.0.0.1:1/x", "--dir",
                                         dir.Path().string(), "--json"});
    EXPECT_EQ(result.exitCode, 1);
    const auto events = Events(result);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["caption"], "Error");
    EXPECT_EQ(events[0]["text"], "Address is not ending with \"/\"! (Did you use Kitmaker?)");
    EXPECT_EQ(events[1], json::parse(R"({"event":"exit","code":1})"));
}

TEST(HeadlessFrontEndAddress, UnreachableServerEndsWithCode3) {
    // The server is started and then destroyed, leaving a loopback port where it no longer
    // listens.
    int port = 0;
    {
        LoopbackServer closed;
        closed.Start();
        port = closed.Port();
    }
    TempDir dir;
    const ProcessResult result =
        Update({"--base-url", "http://127.0.0.1:" + std::to_string(port) + "/", "--dir",
                dir.Path().string()});
    EXPECT_EQ(result.exitCode, 3);
    // Not a terminal: plain status lines.
    EXPECT_EQ(result.out, "Downloading updates list\nCould not update files\n");
    EXPECT_EQ(result.err.rfind("Unable to download...: ", 0), 0u) << result.err;
}

TEST_F(HeadlessFrontEnd, ArabicTexts) {
    Serve("<files/>");
    // --language 100 selects Arabic, so the first status is the Arabic form of the manifest
    // download text.
    const auto events = Events(Update(Args({"--language", "100"})));
    const auto displays = OfKind(events, "display");
    ASSERT_FALSE(displays.empty());
    EXPECT_EQ(displays.front()["status"], "تحميل قائمة التحديثات");
}

// --help and --version exit with 0. Each malformed command line exits with 2 and names its problem
// on stderr.
TEST(HeadlessFrontEndCommandLine, HelpVersionAndMistakes) {
    const ProcessResult help = Update({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--insecure-peer"), std::string::npos);
    EXPECT_NE(help.out.find("Exit codes:"), std::string::npos);
    EXPECT_EQ(Update({"--version"}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown argument '--bogus'"},
        {{"--language", "7"}, "--language takes 0 (English) or 100 (Arabic)"},
        {{"--base-url"}, "option --base-url needs a value"},
        {{"--json=yes"}, "option --json takes no value"},
    };
    for (const Case& c : cases) {
        const ProcessResult result = Update(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
}

TEST(HeadlessFrontEndSettings, StampedAddressesAreTheDefaults) {
    LoopbackServer server;
    server.Routes().Get("/stamped/files.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<files/>", "text/xml");
    });
    server.Start();
    TempDir dir;
    const std::string stamped = (dir.Path() / "tavrune-update").string();
    // The tool that TAVRUNE_KITMAKER_EXE names stamps a copy of the update executable with a base
    // address ending in stamped/ and a client path. The copy is written into the temporary folder.
    const ProcessResult stamp =
        RunProcess({TAVRUNE_KITMAKER_EXE, TAVRUNE_UPDATE_EXE, "--base-url",
                    server.BaseUrl() + "stamped/", "--client-exe", "client\\game.exe", "-o", stamped});
    ASSERT_EQ(stamp.exitCode, 0) << stamp.err;

    // No --base-url is passed, so the address must come from the stamped block. The manifest is
    // served only at /stamped/files.xml, so an empty list of message events shows that it was
    // fetched from there.
    const ProcessResult result = RunProcess({stamped, "--dir", (dir.Path() / "game").string(), "--json"});
    const auto events = Events(result);
    ASSERT_FALSE(events.empty()) << result.err;
    EXPECT_EQ(OfKind(events, "message").size(), 0u) << result.err;  // the manifest was fetched
    EXPECT_EQ(OfKind(events, "display").front()["status"], "Downloading updates list");
    EXPECT_EQ(events.back()["event"], "exit");
}

}  // namespace
}  // namespace tavrune
