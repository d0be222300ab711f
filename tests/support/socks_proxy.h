// A local SOCKS5 proxy for tests (no authentication, CONNECT only), listening on 127.0.0.1 on a
// port the system picks. It relays only to loopback addresses, so a test never sends traffic
// elsewhere, and counts the connections it relayed. Stopped with the object.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::testing {

class SocksProxy {
 public:
  SocksProxy();
  ~SocksProxy();
  SocksProxy(const SocksProxy&) = delete;
  SocksProxy& operator=(const SocksProxy&) = delete;

  // "127.0.0.1:PORT", for socks5:// or socks5h://.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Connections relayed to their destination so far.
  int connections() const { return connections_; }

 private:
  void accept_loop();
  void serve(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<int> open_;  // sockets of connections being served, shut down at the end
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace vantorel::testing
