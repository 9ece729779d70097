#pragma once

#include <memory>
#include <string>

#include "batch_request.h"
#include "relative_path.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tavrune {

struct ServerConfig {
    std::string root;
    std::string host = "127.0.0.1";
    int port = 8080;       // 0: any free port
    std::string tls_cert;  // both set: HTTPS
    std::string tls_key;
    unsigned threads = 16;         // connections served at once
    std::size_t max_pending = 64;  // accepted connections waiting for a thread
    std::size_t max_body = 8u << 20;
    BatchLimits limits;
    bool access_log = true;  // one line per request on stderr
};

// The update server: GET/HEAD of the files under the root and POST /download.php, the
// launcher's batched request.
class UpdateServer {
  public:
    // Throws std::runtime_error when the root is not a folder or TLS files cannot be loaded.
    explicit UpdateServer(ServerConfig config);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Binds the listening socket; returns the port (useful with port 0). Throws on failure.
    int Bind();
    // Serves until Stop(); false when the server could not run.
    bool Run();
    // Safe from any thread.
    void Stop();
    // "http://HOST:PORT/" (or https) after Bind().
    std::string Url() const;

  private:
    void HandleGet(const httplib::Request& req, httplib::Response& res) const;
    void HandleBatch(const httplib::Request& req, httplib::Response& res) const;

    ServerConfig config_;
    ConfinedRoot root_;
    std::unique_ptr<httplib::Server> server_;
    int bound_port_ = 0;
};

}  // namespace tavrune
