/*
 * Runs the update server on cpp-httplib. The constructor chooses a plain or TLS server and
 * installs a bounded worker queue, timeouts, the GET and POST /download.php routes, an error
 * handler that fills in short texts, and an optional access log. HandleGet maps a request path
 * inside the confined root to one opened file, while HandleBatch checks the form body and looks up
 * every name first. Both then pass a FileSequence to ServeSequence, which streams it through a
 * content provider. Bind has to run before Run and Url, and Stop ends Run from another thread.
 */
#include "update_server.h"

#include <httplib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "file_sequence.h"

namespace tavrune {

namespace {

// httplib's pool queues without limit; this one makes the accepting thread wait instead,
// so the kernel's backlog holds further clients.
class BoundedTaskQueue : public httplib::TaskQueue {
  public:
    // Worker threads start at once and wait on not_empty_; enqueue is called by httplib's
    // accepting thread.
    BoundedTaskQueue(unsigned threads, std::size_t max_pending) : max_pending_(max_pending) {
        for (unsigned i = 0; i < threads; ++i) {
            workers_.emplace_back([this] { Work(); });
        }
    }
    ~BoundedTaskQueue() override = default;

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        // With max_pending 64 and 64 connections queued, the accepting thread sleeps here until a
        // worker pops one; once stopping_ is set it no longer waits.
        not_full_.wait(lock, [&] { return jobs_.size() < max_pending_ || stopping_; });
        jobs_.push_back(std::move(fn));
        not_empty_.notify_one();
    }

    // Workers drain the queue before exiting, because Work returns only when the queue is empty;
    // the joins make shutdown wait for every running connection.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        not_empty_.notify_all();
        not_full_.notify_all();
        for (auto& worker : workers_) {
            worker.join();
        }
        workers_.clear();
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                not_empty_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
                // Popping frees a slot, so one blocked enqueue may proceed; the job then runs
                // outside the lock.
                not_full_.notify_one();
            }
            job();
        }
    }

    std::size_t max_pending_;
    std::vector<std::thread> workers_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
};

void SetText(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

// The first suffix in table order wins and the match is case sensitive: "files.xml" is text/xml,
// while "A.BZ2" falls through to application/octet-stream.
std::string ContentTypeFor(const std::string& name) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".bz2", "application/x-bzip2"},
        {".xml", "text/xml; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [ext, type] : kTypes) {
        std::string_view e(ext);
        if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
            return type;
        }
    }
    return "application/octet-stream";
}

// Streams the parts back to back with a Content-Length; HEAD gets the headers only.
void ServeSequence(httplib::Response& res, std::shared_ptr<FileSequence> sequence,
                   const std::string& content_type) {
    res.status = 200;
    // An empty body is sent as plain content rather than through a provider of length 0.
    if (sequence->total_size() == 0) {
        res.set_content("", content_type);
        return;
    }
    // The buffer is shared with the provider, so it lives as long as the reply; each call moves at
    // most 64 KiB, and returning false on a failed read or write makes httplib abort the transfer.
    auto buffer = std::make_shared<std::vector<char>>(64 * 1024);
    res.set_content_provider(
        static_cast<std::size_t>(sequence->total_size()), content_type,
        [sequence, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            long n = sequence->Read(offset, buffer->data(), std::min(length, buffer->size()));
            return n > 0 && sink.write(buffer->data(), static_cast<std::size_t>(n));
        });
}

std::optional<FileSequence::Part> Lookup(const ConfinedRoot& root,
                                         const std::vector<std::string>& components) {
    ConfinedRoot::Result found = root.FindFile(components);
    struct stat st {};
    // The size from stat, which follows links, becomes the size announced for the part.
    if (found.lookup != ConfinedRoot::Lookup::kFound || ::stat(found.real_path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileSequence::Part{std::move(found.real_path), static_cast<std::uint64_t>(st.st_size)};
}

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Request lines go to the log as they came, with control bytes shown as \xNN.
std::string Printable(const std::string& text) {
    // Quotes and backslashes are escaped too, so the quoted request field of a log line cannot be
    // closed early; a tab becomes "\x09".
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

// root_ is built from config_.root after config_ has been moved in, which works because config_ is
// declared before root_.
UpdateServer::UpdateServer(ServerConfig config) : config_(std::move(config)), root_(config_.root) {
    if (!config_.tls_cert.empty() || !config_.tls_key.empty()) {
        auto tls =
            std::make_unique<httplib::SSLServer>(config_.tls_cert.c_str(), config_.tls_key.c_str());
        if (!tls->is_valid()) {
            throw std::runtime_error("cannot load the TLS certificate " + config_.tls_cert +
                                     " with the key " + config_.tls_key);
        }
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    const unsigned threads = config_.threads;
    const std::size_t max_pending = config_.max_pending;
    // The lambda copies the two numbers, so each task queue httplib creates gets the same limits.
    server_->new_task_queue = [threads, max_pending] {
        return new BoundedTaskQueue(threads, max_pending);
    };
    // httplib rejects bodies above max_body with 413, which the error handler below turns into
    // "Request too large".
    server_->set_payload_max_length(config_.max_body);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(30, 0);
    server_->set_keep_alive_timeout(5);
    server_->set_keep_alive_max_count(100);
    // Headers and body go out in separate writes; without this, delayed ACKs stall every
    // small reply on a kept-alive connection.
    server_->set_tcp_nodelay(true);

    // httplib also routes HEAD requests to Get handlers and drops the body, which gives HEAD its
    // headers-only reply.
    server_->Get(
        ".*", [this](const httplib::Request& req, httplib::Response& res) { HandleGet(req, res); });
    server_->Post("/download.php", [this](const httplib::Request& req, httplib::Response& res) {
        HandleBatch(req, res);
    });
    // Replies that carry no text of their own (unknown address, body too large, ...) get a
    // short one, so a launcher shows something readable.
    server_->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // Replies that already carry text or a streamed body are left as they are.
            if (!res.body.empty() || res.content_provider_) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            const char* text = res.status == 404   ? "Not found"
                               : res.status == 413 ? "Request too large"
                               : res.status == 405 ? "Method not allowed"
                                                   : "Bad request";
            res.set_content(text, "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            SetText(res, 500, "Internal server error");
        });
    if (config_.access_log) {
        // The Content-Length header may be absent, in which case the log shows "-".
        server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::string length = res.get_header_value("Content-Length");
            std::fprintf(stderr, "%s %s \"%s %s\" %d %s\n", Timestamp().c_str(),
                         req.remote_addr.c_str(), Printable(req.method).c_str(),
                         Printable(req.target).c_str(), res.status,
                         length.empty() ? "-" : length.c_str());
        });
    }
}

UpdateServer::~UpdateServer() = default;

int UpdateServer::Bind() {
    // With port 0 the system picks the port, and bound_port_ records it for Url.
    if (config_.port == 0) {
        bound_port_ = server_->bind_to_any_port(config_.host);
        if (bound_port_ <= 0) {
            throw std::runtime_error("cannot listen on " + config_.host);
        }
    } else {
        if (!server_->bind_to_port(config_.host, config_.port)) {
            throw std::runtime_error("cannot listen on " + config_.host + ":" +
                                     std::to_string(config_.port));
        }
        bound_port_ = config_.port;
    }
    return bound_port_;
}

bool UpdateServer::Run() { return server_->listen_after_bind(); }

void UpdateServer::Stop() { server_->stop(); }

std::string UpdateServer::Url() const {
    bool tls = !config_.tls_cert.empty();
    bool v6 = config_.host.find(':') != std::string::npos;
    return std::string(tls ? "https" : "http") + "://" + (v6 ? "[" : "") + config_.host +
           (v6 ? "]" : "") + ":" + std::to_string(bound_port_) + "/";
}

void UpdateServer::HandleGet(const httplib::Request& req, httplib::Response& res) const {
    const std::string& path = req.path;  // already percent-decoded
    if (path.empty() || path[0] != '/') {
        SetText(res, 400, "Bad request: invalid path");
        return;
    }
    // The root itself has no listing.
    if (path == "/") {
        SetText(res, 404, "Not found");
        return;
    }
    auto components = SplitRelativePath(std::string_view(path).substr(1));
    if (!components) {
        SetText(res, 400, "Bad request: invalid path");
        return;
    }
    auto part = Lookup(root_, *components);
    if (!part) {
        SetText(res, 404, "Not found");
        return;
    }
    // Held open from here on: a publication that replaces the file meanwhile does not
    // change what this reply sends.
    UniqueFd fd(::open(part->path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // S_ISREG turns a directory or other special file into a 404. The size below comes from the
    // opened file, so a replacement after Lookup cannot change the announced length.
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetText(res, 404, "Not found");
        return;
    }
    part->size = static_cast<std::uint64_t>(st.st_size);
    auto sequence = std::make_shared<FileSequence>(std::vector<FileSequence::Part>{*part});
    sequence->Adopt(0, std::move(fd));
    ServeSequence(res, std::move(sequence), ContentTypeFor(components->back()));
}

void UpdateServer::HandleBatch(const httplib::Request& req, httplib::Response& res) const {
    std::string type = req.get_header_value("Content-Type");
    std::string lower;
    // Only the media type before ";" counts, lowercased with trailing blanks cut:
    // "Application/X-WWW-Form-Urlencoded; charset=UTF-8" is accepted, and so is a request with no
    // Content-Type.
    for (char c : type.substr(0, type.find(';'))) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!lower.empty() && lower.back() == ' ') {
        lower.pop_back();
    }
    if (!type.empty() && lower != "application/x-www-form-urlencoded") {
        SetText(res, 400, "Bad request: expected a form (application/x-www-form-urlencoded)");
        return;
    }
    BatchNames batch = ParseBatchBody(req.body, config_.limits);
    if (!batch.refusal.empty()) {
        SetText(res, 400, batch.refusal);
        return;
    }
    // Every name is checked before the first byte is sent: the reply is either all the
    // streams or the report of the first missing one.
    std::vector<FileSequence::Part> parts;
    parts.reserve(batch.names.size());
    for (const auto& name : batch.names) {
        // ParseBatchBody already refused every name SplitRelativePath rejects, so the optional
        // holds a value here.
        auto part = Lookup(root_, *SplitRelativePath(name));
        if (!part) {
            SetText(res, 404, "Missing " + name);
            return;
        }
        parts.push_back(std::move(*part));
    }
    // These parts are not adopted: each file is opened by path only when the stream reaches it,
    // and a size that changed since Lookup fails the transfer.
    ServeSequence(res, std::make_shared<FileSequence>(std::move(parts)),
                  "application/octet-stream");
}

}  // namespace tavrune
