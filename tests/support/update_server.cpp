/*
 * Fakes the update server for tests on a LoopbackServer: the files.xml manifest, batch downloads
 * by POST and single .bz2 downloads by GET. Files added with Add or SetSelf keep both their
 * content and its bzip2 stream. Unless overridden, the manifest lists the stream's size and the
 * MD5 of the content. The members refuse, refusalText, pieceSize and cutAfter shape replies so
 * that they fail. Each request is recorded under mutex_ for the getters, and all routes are set in
 * the constructor, before Start.
 */
#include "update_server.h"

#include <random>

#include <bzlib.h>
#include <openssl/evp.h>

#include <bit>
#include <cstdio>
#include <stdexcept>

namespace tavrune::test {

// The same size and variant always give the same bytes; each generator output is cut to its low
// byte.
std::string RandomBytes(std::size_t size, unsigned variant) {
    std::mt19937 random(variant);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string Bzip2(std::string_view data, int blockSize100k) {
    // Leaves the 1% plus 600 bytes of room that bzip2 documents as enough for any input; on
    // return, capacity holds the compressed length.
    unsigned capacity = static_cast<unsigned>(data.size() * 1.01 + 600);
    std::string out(capacity, '\0');
    const int result =
        BZ2_bzBuffToBuffCompress(out.data(), &capacity, const_cast<char*>(data.data()),
                                 static_cast<unsigned>(data.size()), blockSize100k, 0, 0);
    if (result != BZ_OK) throw std::runtime_error("bzip2 compression failed");
    out.resize(capacity);
    return out;
}

std::string Bunzip2(std::string_view stream) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) throw std::runtime_error("bzip2 init failed");
    std::string out;
    char buffer[65536];
    s.next_in = const_cast<char*>(stream.data());
    s.avail_in = static_cast<unsigned>(stream.size());
    int result = BZ_OK;
    // Keeps decompressing while the library reports progress; running out of input with nothing
    // decoded means the stream was cut short, which leaves result at BZ_OK and throws below.
    while (result == BZ_OK) {
        s.next_out = buffer;
        s.avail_out = sizeof(buffer);
        result = BZ2_bzDecompress(&s);
        out.append(buffer, sizeof(buffer) - s.avail_out);
        if (result == BZ_OK && s.avail_in == 0 && s.avail_out == sizeof(buffer)) break;
    }
    BZ2_bzDecompressEnd(&s);
    if (result != BZ_STREAM_END) throw std::runtime_error("not one whole bzip2 stream");
    return out;
}

Md5Digest Md5Of(std::string_view data) {
    Md5Digest digest{};
    unsigned length = 0;
    // One-shot MD5 through EVP; the reported length is always 16 and is not needed.
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

std::string Md5Hex(std::string_view data) { return HashToHex(Md5Of(data)); }

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two characters follow it; stoi throws on non-hex text, which
        // the download route turns into "Bad request". A '+' is kept as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(
                static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Prints the double's bit pattern as 16 hex digits; for example, 1.0 gives 3ff0000000000000.
std::string TimestampHex(double timestamp) {
    char text[32];
    std::snprintf(text, sizeof(text), "%016llx",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(timestamp)));
    return text;
}

UpdateServer::UpdateServer(bool tls) : server_(tls) {
    server_.Routes().Get("/files.xml", [this](const httplib::Request&, httplib::Response& res) {
        // A text set by SetManifest replaces the generated one.
        res.set_content(manifest_ ? *manifest_ : ManifestText(), "text/xml");
    });
    server_.Routes().Post(
        "/download.php", [this](const httplib::Request& req, httplib::Response& res) {
            // As the server script reads it: a form field "files", percent-escaped bzip2 of the
            // names joined by "*".
            if (!req.body.starts_with("files="))
                return Reply(res, "No files requested", "text/plain");
            std::string list;
            try {
                // substr(6) skips the "files=" prefix.
                list = Bunzip2(PercentDecode(std::string_view(req.body).substr(6)));
            } catch (const std::exception&) {
                return Reply(res, "Bad request", "text/plain");
            }
            std::vector<std::string> names;
            // Splitting "a.bz2*b.bz2" gives "a.bz2" and "b.bz2"; a list without '*' gives one
            // name, and an empty list gives one empty name, which is then reported missing.
            for (std::size_t start = 0;;) {
                const std::size_t star = list.find('*', start);
                names.push_back(list.substr(start, star - start));
                if (star == std::string::npos) break;
                start = star + 1;
            }
            std::string body;
            {
                std::lock_guard lock(mutex_);
                batchNames_.push_back(names);
                batchBodies_.push_back(req.body);
                for (const std::string& name : names) {
                    const ServedFile* file =
                        name.ends_with(".bz2") ? Find(name.substr(0, name.size() - 4)) : nullptr;
                    // A missing name replaces everything gathered so far with "Missing" and the
                    // name, and ends the reply.
                    if (file == nullptr) {
                        body = "Missing " + name;
                        break;
                    }
                    // A name with a refusal count left uses up one count; refusalText goes in
                    // place of its stream, after the streams already gathered, and ends the reply.
                    if (auto it = refuse.find(name); it != refuse.end() && it->second > 0) {
                        --it->second;
                        body += refusalText;
                        break;
                    }
                    // Streams are joined back to back, in the order requested.
                    body += file->stream;
                }
            }
            Reply(res, std::move(body), "application/octet-stream");
        });
    server_.Routes().Get(
        R"(/(.+)\.bz2)", [this](const httplib::Request& req, httplib::Response& res) {
            // Recorded as requested, still with '/', before the conversion.
            std::string path = req.matches[1];
            {
                std::lock_guard lock(mutex_);
                singleRequests_.push_back(path);
            }
            // Served paths use backslashes, so a request for dir/a.bz2 looks up dir\a.
            for (char& c : path) {
                if (c == '/') c = '\\';
            }
            const ServedFile* file = Find(path);
            if (file == nullptr) {
                res.status = 404;
                return Reply(res, "<html><body>404 Not Found</body></html>", "text/html");
            }
            Reply(res, file->stream, "application/x-bzip2");
        });
}

// Stops the server thread before the members its handlers use are destroyed.
UpdateServer::~UpdateServer() { server_.Stop(); }

// The stream is compressed once here, so every request serves the same bytes and the manifest size
// matches them.
ServedFile& UpdateServer::Add(std::string path, std::string content, double timestamp) {
    ServedFile file;
    file.path = std::move(path);
    file.stream = Bzip2(content);
    file.content = std::move(content);
    file.timestamp = timestamp;
    files_.push_back(std::move(file));
    return files_.back();
}

// Replaces any earlier self entry; it has no timestamp and is listed first in the manifest.
ServedFile& UpdateServer::SetSelf(std::string path, std::string content) {
    ServedFile file;
    file.path = std::move(path);
    file.stream = Bzip2(content);
    file.content = std::move(content);
    self_ = std::move(file);
    return *self_;
}

std::string UpdateServer::ManifestText() const {
    // Only '&' is escaped.
    auto escaped = [](const std::string& text) {
        std::string out;
        for (char c : text) out += c == '&' ? std::string("&amp;") : std::string(1, c);
        return out;
    };
    // The size defaults to the compressed stream's length and the hash to the MD5 of the
    // uncompressed content.
    auto size = [](const ServedFile& f) {
        return std::to_string(f.manifestSize ? *f.manifestSize
                                             : static_cast<std::int64_t>(f.stream.size()));
    };
    auto hash = [](const ServedFile& f) {
        return f.hashHex.empty() ? Md5Hex(f.content) : f.hashHex;
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n";
    if (self_) {
        text += "<self path=\"" + escaped(self_->path) + "\" size=\"" + size(*self_) +
                "\" hash=\"" + hash(*self_) + "\" />\n";
    }
    for (const ServedFile& f : files_) {
        // Files appear in the order they were added, as critical or normal elements, with once
        // only when it is set.
        text += std::string("<") + (f.critical ? "critical" : "normal") + " path=\"" +
                escaped(f.path) + "\" size=\"" + size(f) + "\" hash=\"" + hash(f) +
                "\" timestamp=\"" + TimestampHex(f.timestamp) + "\"" +
                (f.once ? " once=\"once\"" : "") + " />\n";
    }
    return text + "</files>\n";
}

void UpdateServer::SetManifest(std::string text) { manifest_ = std::move(text); }

void UpdateServer::Start() { server_.Start(); }

void UpdateServer::Reply(httplib::Response& res, std::string body, const char* type) {
    // With neither option set, the whole reply goes out at once.
    if (pieceSize == 0 && !cutAfter) {
        res.set_content(std::move(body), type);
        return;
    }
    // For example, a 10-byte body with pieceSize 4 and cutAfter 6 sends 4 bytes, then 2, then
    // returns false at offset 6, so the connection closes before the reply's end.
    const std::size_t piece = pieceSize == 0 ? body.size() : pieceSize;
    const std::size_t limit = cutAfter ? std::min(*cutAfter, body.size()) : body.size();
    const bool cut = cutAfter.has_value();
    res.set_chunked_content_provider(type, [body = std::move(body), piece, limit, cut](
                                               std::size_t offset, httplib::DataSink& sink) {
        if (offset >= limit) {
            if (cut) return false;  // the connection is cut before the reply's end
            sink.done();
            return true;
        }
        const std::size_t n = std::min(piece, limit - offset);
        sink.write(body.data() + offset, n);
        return true;
    });
}

const ServedFile* UpdateServer::Find(const std::string& path) const {
    // The self entry is checked first, then the files in order, so for duplicate paths the first
    // match wins.
    if (self_ && self_->path == path) return &*self_;
    for (const ServedFile& f : files_) {
        if (f.path == path) return &f;
    }
    return nullptr;
}

// The getters return copies under the lock, because the handlers append from the server thread.
std::vector<std::vector<std::string>> UpdateServer::BatchNames() const {
    std::lock_guard lock(mutex_);
    return batchNames_;
}

std::vector<std::string> UpdateServer::BatchBodies() const {
    std::lock_guard lock(mutex_);
    return batchBodies_;
}

std::vector<std::string> UpdateServer::SingleRequests() const {
    std::lock_guard lock(mutex_);
    return singleRequests_;
}

// Changes the working folder of the whole process, for every thread, until the object goes; the
// destructor restores the previous folder and ignores errors.
WorkingDirectory::WorkingDirectory(const std::filesystem::path& path)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace tavrune::test
