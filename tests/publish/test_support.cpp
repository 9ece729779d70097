/*
 * Test helpers for the publish tool: they build a deterministic sample game, run the publisher,
 * start an update server as a child on loopback and query it over HTTP through libcurl.
 * ServerProcess runs either tavrune-serve, whose first output line gives its address, or PHP's
 * built-in server on a port chosen beforehand, and stops the child before deleting its log.
 * HttpGet and HttpPost share Perform, which frees each curl handle after one request.
 * DecompressStreams and ParseManifestXml decode the replies.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <bzlib.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <random>
#include <stdexcept>
#include <thread>

#include "recording_sink.h"
#include "tavrune/fetch_paths.h"
#include "tavrune/file_record.h"
#include "tavrune/text_convert.h"

namespace tavrune::publish_test {

namespace {

using Clock = std::chrono::steady_clock;

// Binding port 0 makes the kernel pick a free loopback port, which getsockname reads back; the
// socket is then closed so the PHP server can bind that port.
int FreeLoopbackPort() {
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(sock);
    return ntohs(addr.sin_port);
}

bool CanConnect(int port) {
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(sock);
    return ok;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Runs once per header line, the status line included, and skips lines without a colon.
// "Content-Type: text/plain\r\n" is stored as "content-type" -> "text/plain", and a repeated
// header keeps only its last value.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string value = line.substr(colon + 1);
        // An all-space value makes find_first_not_of return npos, so the value is erased whole;
        // the next trim then computes npos + 1 == 0 and leaves it empty.
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of("\r\n ") + 1);
        (*static_cast<std::map<std::string, std::string>*>(user))[name] = value;
    }
    return size * count;
}

// Takes ownership of the handle and cleans it up. PATH_AS_IS sends "." and ".." path segments as
// written instead of letting curl resolve them, and status stays 0 when no response arrived.
HttpReply Perform(CURL* curl) {
    HttpReply reply;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    reply.transferred = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    return reply;
}

}  // namespace

// Seeding with variant makes each size and variant pair give the same bytes. A draw with r & 7 ==
// 0, one in eight, yields bits 8 to 15 of r as any byte; otherwise (r >> 8) % 6 picks 'a' to 'f'.
// For r = 0x1234, 0x12 % 6 is 0, so the byte is 'a'; r = 0x1238 yields the byte 0x12.
std::string SampleBytes(std::size_t size, unsigned variant) {
    std::mt19937 random(variant);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Mostly a few letters, now and then any byte.
        unsigned r = random();
        bytes[i] = (r & 7) == 0 ? static_cast<char>(r >> 8) : static_cast<char>('a' + (r >> 8) % 6);
    }
    return bytes;
}

// Covers an empty file, a 2 << 20 = 2,097,152-byte file, names with a space, an '&' and non-ASCII
// letters, and random contents from variants 1, 2 and 3.
void MakeSampleGame(const fs::path& game) {
    WriteFile(game / "launcher.exe", "launcher v1\n" + SampleBytes(5000, 1));
    WriteFile(game / "a.txt", "hello\n");
    WriteFile(game / "empty.dat", "");
    WriteFile(game / "data" / "R&D.txt", "research & development\n");
    WriteFile(game / "data" / "big.bin", SampleBytes(2 << 20, 2));
    WriteFile(game / "data" / "maps" / "level 1.map", SampleBytes(300000, 3));
    WriteFile(game / "\u00dcbersicht" / "\u00ebl an.txt", "utf-8 name\n");
}

std::vector<std::string> SampleOptions() {
    return {"--self", "launcher.exe", "--critical", "*.map", "--once", "a.txt"};
}

ProcessResult RunPublish(const fs::path& game, const fs::path& root,
                         const std::vector<std::string>& options) {
    std::vector<std::string> argv = {TAVRUNE_PUBLISH_EXE, game.string(), root.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return RunProcess(argv);
}

ServerProcess::ServerProcess(Kind kind, const fs::path& root,
                             const std::vector<std::string>& extra_args) {
    // The log lies beside the root rather than in the served folder, and the test's process id in
    // its name keeps parallel runs apart.
    log_ = root.parent_path() / ("server-" + std::to_string(::getpid()) + ".log");
    int log_fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (kind == Kind::kTavruneServe) {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> argv = {TAVRUNE_SERVE_EXE, root.string(), "--listen",
                                         "127.0.0.1:0"};
        argv.insert(argv.end(), extra_args.begin(), extra_args.end());
        pid_ = test::StartProcess(argv, pipe_fds[1], log_fd);
        ::close(pipe_fds[1]);
        // The first line names the address: "listening on http://127.0.0.1:PORT/".
        std::string line;
        // Waits up to 10 seconds for a whole first line, polling in 100 ms slices so the deadline
        // is rechecked even when nothing arrives.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd pfd{pipe_fds[0], POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0) {
                char buffer[256];
                ssize_t n = ::read(pipe_fds[0], buffer, sizeof(buffer));
                // Zero means the child closed its output and below zero means a read error; either
                // ends the wait.
                if (n <= 0) {
                    break;
                }
                line.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(pipe_fds[0]);
        const std::string prefix = "listening on ";
        // Without the prefix at the very start and a newline, the child is stopped and the text
        // read so far goes into the exception.
        if (line.rfind(prefix, 0) != 0 || line.find('\n') == std::string::npos) {
            ::close(log_fd);
            Stop();
            throw std::runtime_error("tavrune-serve did not start: " + line);
        }
        base_url_ = line.substr(prefix.size(), line.find('\n') - prefix.size());
    } else {
        // The download script is copied into the served root, replacing any copy left by an
        // earlier run.
        fs::copy_file(TAVRUNE_DOWNLOAD_PHP, root / "download.php",
                      fs::copy_options::overwrite_existing);
        int port = FreeLoopbackPort();
        pid_ = test::StartProcess({TAVRUNE_PHP_EXE, "-d", "display_errors=stderr", "-S",
                                   "127.0.0.1:" + std::to_string(port), "-t", root.string()},
                                  log_fd, log_fd);
        auto deadline = Clock::now() + std::chrono::seconds(10);
        // Polls every 20 ms. If no connect succeeds within 10 seconds, the child is stopped and
        // construction throws.
        while (!CanConnect(port)) {
            if (Clock::now() > deadline) {
                ::close(log_fd);
                Stop();
                throw std::runtime_error("php -S did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        base_url_ = "http://127.0.0.1:" + std::to_string(port) + "/";
    }
    ::close(log_fd);
}

ServerProcess::~ServerProcess() {
    Stop();
    std::error_code ec;
    fs::remove(log_, ec);
}

// Returns -1 when there is no child. Resetting pid_ makes later calls return -1 without signalling
// again, such as the destructor's call after an explicit Stop.
int ServerProcess::Stop() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    int code = test::WaitForExit(pid_, 10);
    pid_ = -1;
    return code;
}

// An empty ca_file keeps curl's default trust. With head set, a HEAD request is sent, so the body
// stays empty.
HttpReply HttpGet(const std::string& url, bool head, const std::string& ca_file) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (!ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    }
    if (head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    return Perform(curl);
}

HttpReply HttpPost(const std::string& url, const std::string& body) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Setting the size first makes COPYPOSTFIELDS copy all body.size() bytes, NUL bytes included,
    // rather than stopping at the first NUL.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    return Perform(curl);
}

// {"a.txt", "data/big.bin"} becomes "a.txt.bz2*data/big.bin.bz2": each name gets ".bz2*" and the
// final '*' is dropped. An empty list stays empty.
std::string LauncherBatchBody(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += name + ".bz2*";
    }
    if (!list.empty()) {
        list.pop_back();
    }
    return BatchRequestBody(list);
}

std::string LauncherFileUrl(const std::string& base_url, const std::string& manifest_path) {
    test::RecordingSink sink;
    return SingleFileAddress(FromUtf8(base_url), FromUtf8(manifest_path), sink);
}

// Each outer pass decodes one stream with a fresh decompressor fed all remaining bytes, then
// advances pos by what that stream consumed, so the next pass starts at the next stream. Empty
// input gives an empty vector, and bytes that do not end a complete stream give nullopt.
std::optional<std::vector<std::string>> DecompressStreams(const std::string& data) {
    std::vector<std::string> files;
    std::size_t pos = 0;
    std::vector<char> buffer(1 << 16);
    while (pos < data.size()) {
        bz_stream strm{};
        if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK) {
            return std::nullopt;
        }
        strm.next_in = const_cast<char*>(data.data() + pos);
        strm.avail_in = static_cast<unsigned>(data.size() - pos);
        std::string content;
        int rc;
        do {
            strm.next_out = buffer.data();
            strm.avail_out = static_cast<unsigned>(buffer.size());
            rc = BZ2_bzDecompress(&strm);
            content.append(buffer.data(), buffer.size() - strm.avail_out);
        } while (rc == BZ_OK && (strm.avail_in > 0 || strm.avail_out == 0));
        // For example, 100 bytes remaining with 40 still unread means this stream used 60.
        std::size_t used = data.size() - pos - strm.avail_in;
        BZ2_bzDecompressEnd(&strm);
        if (rc != BZ_STREAM_END) {
            return std::nullopt;
        }
        pos += used;
        files.push_back(std::move(content));
    }
    return files;
}

// Only a first child named "self" fills manifest.self. Every later child of the root element goes
// into entries with its element name kept.
ParsedManifest ParseManifestXml(const std::string& xml) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        throw std::runtime_error(std::string("manifest does not parse: ") + parsed.description());
    }
    ParsedManifest manifest;
    pugi::xml_node node = doc.document_element().first_child();
    // Missing attributes read as empty strings or a size of 0. once is true whenever the attribute
    // exists, whatever its value, and timestamp is set only when present.
    auto read = [](const pugi::xml_node& n) {
        ParsedEntry entry;
        entry.element = n.name();
        entry.path = n.attribute("path").value();
        entry.size = n.attribute("size").as_llong(0);
        entry.hash = n.attribute("hash").value();
        if (auto ts = n.attribute("timestamp")) {
            entry.timestamp = ts.value();
        }
        entry.once = static_cast<bool>(n.attribute("once"));
        return entry;
    };
    if (node && std::string(node.name()) == "self") {
        manifest.self = read(node);
        node = node.next_sibling();
    }
    for (; node; node = node.next_sibling()) {
        manifest.entries.push_back(read(node));
    }
    return manifest;
}

double TimestampValue(const std::string& hex) { return TimestampToDouble(ParseTimestamp(hex)); }

}  // namespace tavrune::publish_test
