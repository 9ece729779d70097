/*
 * Runs an httplib server on a loopback port in its own thread. For TLS it uses a throwaway
 * self-signed certificate made by the openssl command line, whose folder is removed on
 * destruction. Routes are added between construction and Start.
 */
#include "loopback_server.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrune::test {

LoopbackServer::LoopbackServer(bool tls, const std::string& certificateName) : tls_(tls) {
    if (!tls) {
        server_ = std::make_unique<httplib::Server>();
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavrune-cert-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    certificateDir_ = pattern;
    const auto cert = certificateDir_ / "cert.pem";
    const auto key = certificateDir_ / "key.pem";
    // -nodes leaves the key unencrypted, so the server loads it without a passphrase; both paths
    // are single-quoted for the shell.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" +
                                certificateName + " -keyout '" + key.string() + "' -out '" +
                                cert.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    if (!server_->is_valid()) throw std::runtime_error("cannot start the TLS server");
}

LoopbackServer::~LoopbackServer() {
    Stop();
    if (!certificateDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(certificateDir_, ignored);
    }
}

void LoopbackServer::Start() {
    // Binding to any port lets the system pick a free one, which is read back into port_.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    // Start spins until the thread reports running, so a request sent right after Start reaches a
    // listening server.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
}

void LoopbackServer::Stop() {
    // Only a running server is stopped and joined, so a second Stop, or the destructor after Stop,
    // does nothing.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackServer::BaseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

}  // namespace tavrune::test
