// A local cpp-httplib server for tests: routes set by the test, 127.0.0.1 on a port the system
// picks, served on its own thread and stopped with the object; over http, or over https with a
// certificate of the tests' own CA (support/test_certificates.h).
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace vantorel::testing {

// The server's certificate and key (PEM files) for https.
struct ServerTls {
  std::string certificate;
  std::string key;
};

class LocalHttpServer {
 public:
  // Without keep-alive each connection serves one request, so no worker sits on an idle
  // kept-alive connection; with it, connections are reused as a real service allows.
  explicit LocalHttpServer(const std::function<void(httplib::Server&)>& routes,
                           bool keep_alive = false, const ServerTls* tls = nullptr) {
    if (tls) {
      auto ssl = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
      if (!ssl->is_valid()) throw std::runtime_error("test server cannot load its certificate");
      server_ = std::move(ssl);
      scheme_ = "https";
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    if (!keep_alive) server_->set_keep_alive_max_count(1);
    routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the server runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~LocalHttpServer() {
    server_->stop();
    thread_.join();
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // "http" or "https"
  const std::string& scheme() const { return scheme_; }
  std::string url(const std::string& path) const { return scheme_ + "://" + host() + path; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vantorel::testing
