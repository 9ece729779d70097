// Publish -> serve -> fetch, with real processes on loopback: tavrune-serve and download.php
// under PHP's built-in web server answer the same batch tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "recording_sink.h"
#include "tavrune/fetch_paths.h"
#include "tavrune/file_record.h"
#include "tavrune/manifest.h"
#include "tavrune/text_convert.h"
#include "test_support.h"

namespace tavrune::publish_test {
namespace {

using Kind = ServerProcess::Kind;

// One published sample shared by the tests of this file (publishing is the slow part).
class PublishedSample {
  public:
    // Built on first use and kept until the program exits, so every test of this file shares one
    // publication and its root.
    static PublishedSample& Get() {
        static PublishedSample sample;
        return sample;
    }
    const fs::path& root() const { return root_; }
    const ParsedManifest& manifest() const { return manifest_; }
    // The six entries followed by the self entry; the dereference relies on the sample having a
    // self entry.
    std::vector<ParsedEntry> AllEntries() const {
        std::vector<ParsedEntry> all = manifest_.entries;
        all.push_back(*manifest_.self);
        return all;
    }

  private:
    // If publishing fails the constructor throws, so Get throws in the test that first asks for
    // the sample.
    PublishedSample() {
        MakeSampleGame(dir_.Path() / "game");
        ProcessResult result = RunPublish(dir_.Path() / "game", root_, SampleOptions());
        if (result.exitCode != 0) {
            throw std::runtime_error("publishing the sample failed: " + result.err);
        }
        manifest_ = ParseManifestXml(ReadFile(root_ / "files.xml"));
        // A stream-looking file outside the root and a link in the root that leads to it.
        WriteFile(dir_.Path() / "secret.bz2", Bzip2("SECRET-OUTSIDE-THE-ROOT"));
        // The link sits in the root under a stream name but leads out of it; the servers must
        // treat it as missing.
        fs::create_symlink(dir_.Path() / "secret.bz2", root_ / "evil.txt.bz2");
        // A news page beside the manifest.
        WriteFile(root_ / "news" / "index.html", "<html><body>News</body></html>");
    }

    // dir_ comes before root_ so that root_ can be built from it; the temporary folder lives as
    // long as the sample.
    TempDir dir_;
    fs::path root_ = dir_.Path() / "root";
    ParsedManifest manifest_;
};

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
    // Gives readable suffixes to the names of the parameterized tests.
    return info.param == Kind::kTavruneServe ? "TavruneServe" : "PhpScript";
}

class ServerRoundTripTest : public ::testing::TestWithParam<Kind> {
  protected:
    // Each test starts its own server process of the kind the parameter names, serving the shared
    // root.
    void SetUp() override { server_ = std::make_unique<ServerProcess>(GetParam(), sample_.root()); }
    std::string Url(const std::string& path) const { return server_->base_url() + path; }

    // Initialized before SetUp runs, so the first fixture to be built performs the publication.
    PublishedSample& sample_ = PublishedSample::Get();
    std::unique_ptr<ServerProcess> server_;
};

// The launcher's own manifest reader takes what the server sends, and every record's
// single-file address gives the stream of the content with the record's digest.
TEST_P(ServerRoundTripTest, ManifestAndSingleFilesRoundTrip) {
    HttpReply manifest = HttpGet(Url("files.xml"));
    ASSERT_TRUE(manifest.transferred);
    EXPECT_EQ(manifest.body, ReadFile(sample_.root() / "files.xml"));
    // Header names are looked up in lower case.
    EXPECT_EQ(manifest.headers["content-length"], std::to_string(manifest.body.size()));

    test::RecordingSink sink;
    FileSet files;
    File self;
    // The launcher's own reader; the sink collects any warning it raises, and none is expected.
    ASSERT_TRUE(ParseManifest(manifest.body, files, self, sink));
    EXPECT_TRUE(sink.Messages().empty());
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(ToUtf8(self.path), "launcher.exe");

    // The self record goes last, so the address check below recognizes it.
    std::vector<File> records(files.begin(), files.end());
    records.push_back(self);
    for (const File& record : records) {
        const std::string path = WideToUtf8(record.path, sink);
        SCOPED_TRACE(path);
        EXPECT_EQ(record.critical, path == "data\\maps\\level 1.map");
        EXPECT_EQ(record.once, path == "a.txt");
        // The self record is skipped because the self line carries no timestamp.
        if (&record != &records.back()) {
            EXPECT_GT(record.TimestampValue(), 1.7e9) << "seconds since 1970";
        }
        // Builds the single-file address the launcher uses from the backslashed manifest path.
        HttpReply reply = HttpGet(LauncherFileUrl(server_->base_url(), path));
        ASSERT_TRUE(reply.transferred);
        EXPECT_EQ(reply.status, 200);
        // The body is the compressed stream, so its length equals the record's size.
        EXPECT_EQ(static_cast<std::int64_t>(reply.body.size()), record.size);
        auto contents = DecompressStreams(reply.body);
        ASSERT_TRUE(contents && contents->size() == 1);
        EXPECT_EQ(Md5Hex(contents->front()), HashToHex(record.hash));
    }
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_P(ServerRoundTripTest, BatchReturnsTheStreamsBackToBackInOrder) {
    std::vector<ParsedEntry> entries = sample_.AllEntries();
    std::reverse(entries.begin(), entries.end());  // the order asked, not the manifest's
    std::vector<std::string> names;
    std::int64_t total = 0;
    for (const auto& entry : entries) {
        names.push_back(entry.path);
        total += entry.size;
    }
    // The reply must be the asked streams joined with nothing between them.
    HttpReply reply = HttpPost(Url("download.php"), LauncherBatchBody(names));
    ASSERT_TRUE(reply.transferred);
    EXPECT_EQ(reply.status, 200);
    // The exact total shows that nothing is added between or after the streams.
    ASSERT_EQ(static_cast<std::int64_t>(reply.body.size()), total);
    EXPECT_EQ(reply.headers["content-length"], std::to_string(total));
    // Splits the joined body back into one content per stream, in order.
    auto contents = DecompressStreams(reply.body);
    ASSERT_TRUE(contents);
    ASSERT_EQ(contents->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(Md5Hex((*contents)[i]), entries[i].hash) << entries[i].path;
    }
}

TEST_P(ServerRoundTripTest, BatchWithAMissingNameReportsThatName) {
    HttpReply reply =
        HttpPost(Url("download.php"), LauncherBatchBody({"a.txt", "data\\gone.dat", "empty.dat"}));
    ASSERT_TRUE(reply.transferred);
    // The whole reply is the message for the first name without a stream, with its .bz2 suffix; no
    // stream of a.txt comes before it.
    EXPECT_EQ(reply.body, "Missing data\\gone.dat.bz2");
    // Letter case counts, as on the server's file system.
    reply = HttpPost(Url("download.php"), LauncherBatchBody({"A.TXT"}));
    EXPECT_EQ(reply.body, "Missing A.TXT.bz2");
    // A link that leads out of the root is as good as missing.
    reply = HttpPost(Url("download.php"), LauncherBatchBody({"a.txt", "evil.txt"}));
    EXPECT_EQ(reply.body, "Missing evil.txt.bz2");
}

TEST_P(ServerRoundTripTest, MalformedTraversingAndOversizedRequestsAreRefused) {
    // 24u << 20 is 24 MiB and 9u << 20 is 9 MiB; BatchRequestBody takes a raw list with names
    // separated by *, so ** holds an empty name, and substr(6) drops the leading files= to send
    // the payload under another field.
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"empty body", ""},
        {"empty list", "files="},
        {"other field", "names=" + LauncherBatchBody({"a.txt"}).substr(6)},
        {"not bzip2", "files=plain%20text"},
        {"bad escape", "files=%ZZ%"},
        {"damaged bzip2", LauncherBatchBody({"a.txt"}).substr(0, 40)},
        {"parent folder", BatchRequestBody("..\\..\\secret.bz2")},
        {"parent inside", BatchRequestBody("data\\..\\..\\secret.bz2")},
        {"absolute", BatchRequestBody("\\etc\\passwd.bz2")},
        {"absolute slash", BatchRequestBody("/etc/passwd.bz2")},
        {"not a stream", BatchRequestBody("files.xml")},
        {"empty name", BatchRequestBody("a.txt.bz2**empty.dat.bz2")},
        {"list bomb", BatchRequestBody(std::string(24u << 20, 'a'))},
        {"oversized body", "files=" + std::string(9u << 20, 'A')},
    };
    for (const auto& [label, body] : bodies) {
        SCOPED_TRACE(label);
        HttpReply reply = HttpPost(Url("download.php"), body);
        if (!reply.transferred) {
            // Refusing to read an oversized body may close the connection early.
            EXPECT_STREQ(label, "oversized body");
            continue;
        }
        EXPECT_GE(reply.status, 400);
        EXPECT_FALSE(reply.body.empty());
        // rfind(x, 0) tests for a prefix: the reply must start neither like a Missing report nor
        // with the BZh of a bzip2 stream.
        EXPECT_NE(reply.body.rfind("Missing", 0), 0u) << reply.body;
        EXPECT_NE(reply.body.rfind("BZh", 0), 0u) << reply.body;
        EXPECT_LT(reply.body.size(), 200u) << "a short text";
        EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
    }
    // The server is still there and well.
    HttpReply after = HttpGet(Url("files.xml"));
    EXPECT_TRUE(after.transferred);
    EXPECT_EQ(after.status, 200);
}

TEST_P(ServerRoundTripTest, ConcurrentClientsGetTheirOwnStreams) {
    std::vector<ParsedEntry> entries;
    for (const auto& entry : sample_.AllEntries()) {
        if (entry.size < 100000) {  // the small ones: the point is concurrency, not volume
            entries.push_back(entry);
        }
    }
    std::vector<std::thread> clients;
    // One counter per client, each written only by its own thread and read after every join.
    std::vector<int> good(8, 0);
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            for (int round = 0; round < 3; ++round) {
                // Each client asks for a different rotation of the list.
                std::vector<std::string> names;
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    // The rotation by c + round gives each client and round its own order, and the
                    // check below uses the same index to expect each hash.
                    names.push_back(entries[(i + c + round) % entries.size()].path);
                }
                HttpReply reply = HttpPost(Url("download.php"), LauncherBatchBody(names));
                auto contents = DecompressStreams(reply.body);
                bool ok = contents && contents->size() == names.size();
                for (std::size_t i = 0; ok && i < names.size(); ++i) {
                    ok = Md5Hex((*contents)[i]) == entries[(i + c + round) % entries.size()].hash;
                }
                // Adds 1 for a round in which every stream matched; all eight clients must reach
                // 3.
                good[c] += ok;
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(good, std::vector<int>(8, 3));
}

// Every TEST_P above runs once against each server kind.
INSTANTIATE_TEST_SUITE_P(BothServers, ServerRoundTripTest,
                         ::testing::Values(Kind::kTavruneServe, Kind::kPhp), KindName);

// What only the built-in server does: static files are the web server's job with PHP.
class TavruneServeTest : public ::testing::Test {
  protected:
    PublishedSample& sample_ = PublishedSample::Get();
    ServerProcess server_{Kind::kTavruneServe, sample_.root()};
    std::string Url(const std::string& path) const { return server_.base_url() + path; }
};

TEST_F(TavruneServeTest, GetNeverLeavesTheRoot) {
    // Plain, percent-encoded and backslashed parent steps, a link leading out, an encoded absolute
    // path, a NUL byte, a folder, a folder with a slash, and the bare root.
    for (const char* path : {"../secret.bz2", "%2e%2e/secret.bz2", "data/..%2f..%2fsecret.bz2",
                             "data\\..\\..\\secret.bz2", "evil.txt.bz2", "%2fetc%2fpasswd",
                             "data/%00x", "data", "news/", ""}) {
        SCOPED_TRACE(path);
        HttpReply reply = HttpGet(Url(path));
        ASSERT_TRUE(reply.transferred);
        // Either refusal is accepted, but nothing from outside the root may appear in the body.
        EXPECT_TRUE(reply.status == 400 || reply.status == 404) << reply.status;
        EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
        EXPECT_EQ(reply.body.find("root:"), std::string::npos);
    }
}

TEST_F(TavruneServeTest, HeadAndNewsPage) {
    // Relies on the manifest order checked in the folder tests, where data\big.bin is the third
    // entry.
    const ParsedEntry& big = sample_.manifest().entries[2];
    ASSERT_EQ(big.path, "data\\big.bin");
    // A HEAD request must announce the stream's length without sending a body.
    HttpReply head = HttpGet(LauncherFileUrl(server_.base_url(), big.path), /*head=*/true);
    ASSERT_TRUE(head.transferred);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], std::to_string(big.size));
    EXPECT_TRUE(head.body.empty());

    HttpReply news = HttpGet(Url("news/index.html"));
    EXPECT_EQ(news.status, 200);
    EXPECT_EQ(news.body, "<html><body>News</body></html>");
    EXPECT_EQ(news.headers["content-type"], "text/html; charset=utf-8");
}

// Stop must end the server with exit status 0.
TEST_F(TavruneServeTest, StopsCleanlyOnSigterm) { EXPECT_EQ(server_.Stop(), 0); }

TEST(TavruneServeTls, ServesTheManifestOverHttps) {
    TempDir dir;
    const fs::path cert = dir.Path() / "cert.pem";
    const fs::path key = dir.Path() / "key.pem";
    ProcessResult made =
        RunProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                    "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key.string(), "-out", cert.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    PublishedSample& sample = PublishedSample::Get();
    ServerProcess server(ServerProcess::Kind::kTavruneServe, sample.root(),
                         {"--tls-cert", cert.string(), "--tls-key", key.string()});
    ASSERT_EQ(server.base_url().rfind("https://127.0.0.1:", 0), 0u) << server.base_url();
    // The certificate itself is handed to the client to check the server against.
    HttpReply reply = HttpGet(server.base_url() + "files.xml", false, cert.string());
    ASSERT_TRUE(reply.transferred);
    EXPECT_EQ(reply.body, ReadFile(sample.root() / "files.xml"));
}

// While a publication replaces streams and the manifest, a stream is only ever missing
// because a newer manifest no longer names it: the new streams are in place before the new
// manifest, and the old ones go only after it. (A client still working from the old manifest
// can meet a removed stream; that is the nature of replacing a publication.)
TEST(PublishWhileServing, NoManifestEverNamesAMissingStream) {
    TempDir dir;
    const fs::path game = dir.Path() / "game";
    const fs::path root = dir.Path() / "root";
    // Forty files give the publication many streams to add and remove while the client runs.
    for (int i = 0; i < 40; ++i) {
        WriteFile(game / ("old" + std::to_string(i) + ".txt"), SampleBytes(20000, i));
    }
    ASSERT_EQ(RunPublish(game, root).exitCode, 0);
    // The next version: every old file gone, as many new ones.
    fs::remove_all(game);
    for (int i = 0; i < 40; ++i) {
        WriteFile(game / "new" / (std::to_string(i) + ".txt"), SampleBytes(20000, 100 + i));
    }
    ServerProcess server(ServerProcess::Kind::kTavruneServe, root);
    // The client loops until the publisher has returned and it has done at least two rounds.
    std::atomic<bool> published{false};
    int rounds = 0;
    // Written only by the client thread and read after the join.
    std::vector<std::string> failures;
    std::thread client([&] {
        while (!published || rounds < 2) {
            HttpReply manifest = HttpGet(server.base_url() + "files.xml");
            ParsedManifest parsed = ParseManifestXml(manifest.body);
            std::vector<std::string> names;
            for (const auto& entry : parsed.entries) {
                names.push_back(entry.path);
            }
            HttpReply batch =
                HttpPost(server.base_url() + "download.php", LauncherBatchBody(names));
            if (batch.body.rfind("Missing ", 0) == 0) {
                // Strips the 8-character "Missing " prefix and the 4-character ".bz2" suffix to
                // get the manifest path.
                std::string name = batch.body.substr(8, batch.body.size() - 12);
                // A missing stream counts as a failure only if the current manifest still names
                // it.
                std::string current = HttpGet(server.base_url() + "files.xml").body;
                for (const auto& entry : ParseManifestXml(current).entries) {
                    if (entry.path == name) {
                        failures.push_back(batch.body + " while the manifest names it");
                    }
                }
            }
            ++rounds;
        }
    });
    ProcessResult result = RunPublish(game, root);
    published = true;
    client.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The message after << is built only when the check fails, so front() runs only when failures
    // is not empty.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(ParseManifestXml(ReadFile(root / "files.xml")).entries.size(), 40u);
    // The old streams go once the new manifest is in place.
    EXPECT_FALSE(fs::exists(root / "old0.txt.bz2"));
}

}  // namespace
}  // namespace tavrune::publish_test
