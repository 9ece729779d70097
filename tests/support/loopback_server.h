#pragma once
// A real HTTP or HTTPS server on 127.0.0.1 and a random port, running on its own thread.
// Add routes through Routes() before Start().

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "temp_dir.h"  // TempDir, WriteFile, ReadFile: most server tests use them

namespace tavrune::test {

class LoopbackServer {
public:
    // With tls, a self-signed certificate for `certificateName` is generated into a
    // temporary folder (so host-name and chain verification both fail against it).
    explicit LoopbackServer(bool tls = false, const std::string& certificateName = "update.invalid");
    ~LoopbackServer();

    httplib::Server& Routes() { return *server_; }
    void Start();
    void Stop();
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/" or "https://...".
    std::string BaseUrl() const;

private:
    std::filesystem::path certificateDir_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
};

}  // namespace tavrune::test
