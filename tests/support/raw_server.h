// A raw TCP server for tests: plain sockets, so every byte a client sends is recorded as it
// arrived and every reply goes out exactly as scripted. It listens on 127.0.0.1 on a port the
// system picks and serves each connection on one background thread: it reads one request
// (headers, then a Content-Length body if any), records it, then does what the connection's
// step says.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel::testing {

// The rest of a streamed reply: after its first bytes, `chunk` again and again, one every
// `every` (as fast as the client takes them when zero), `count` times (without end when zero),
// then `tail`, then the connection is closed, or reset when `reset_at_end`.
struct RawStream {
  std::string chunk;
  std::chrono::milliseconds every{0};
  std::size_t count = 0;
  std::string tail;
  bool reset_at_end = false;
};

// What the server does with one connection once its request has been read.
struct RawStep {
  enum class Kind {
    kReply,         // send `bytes`, then close our side
    kReplyAndHold,  // send `bytes`, then keep the connection open until the server stops
    kReset,         // abort the connection (the client sees a reset)
    kSilent,        // send nothing and keep the connection open until the server stops
    kStream,        // send `bytes`, then `stream`
  };
  Kind kind = Kind::kReply;
  std::string bytes;
  RawStream stream;

  static RawStep reply(std::string bytes) { return {Kind::kReply, std::move(bytes), {}}; }
  static RawStep reply_and_hold(std::string bytes) {
    return {Kind::kReplyAndHold, std::move(bytes), {}};
  }
  static RawStep reset() { return {Kind::kReset, {}, {}}; }
  static RawStep silent() { return {Kind::kSilent, {}, {}}; }
  static RawStep streamed(std::string head, RawStream rest) {
    return {Kind::kStream, std::move(head), std::move(rest)};
  }
};

// A complete HTTP/1.1 response: "HTTP/1.1 <status>", the extra header lines (each ending in
// CRLF, e.g. "Location: /next\r\n"), Content-Length, "Connection: close", then the body.
std::string http_response(std::string_view status, std::string_view body,
                          std::string_view extra_headers = {});

// One recorded request taken apart. Header names keep their case; look-ups ignore it.
struct RawRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header of that name.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

RawRequest parse_request(std::string_view raw);

class RawServer {
 public:
  // Connections get the steps of `script` in the order they are accepted; later ones get
  // `fallback`. Throws std::runtime_error when it cannot listen.
  explicit RawServer(std::vector<RawStep> script = {}, RawStep fallback = RawStep::reset());
  // The same, with the steps after the script made by `make_step`, given how many connections
  // it has made steps for before (0 for the first), on the server's thread.
  RawServer(std::vector<RawStep> script, std::function<RawStep(std::size_t)> make_step);
  // Stops the thread and closes every connection still open.
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // Appends a step for a connection not yet accepted.
  void add_step(RawStep step);

  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", as a Host header or a host setting names the server.
  std::string host() const;
  // "http://" and host() followed by `target`.
  std::string url(std::string_view target = "/") const;

  // Every complete request received so far, byte for byte, in the order they were completed.
  std::vector<std::string> requests() const;
  // Waits until at least `count` requests have been recorded.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  // Connections accepted and not yet closed by either side.
  std::size_t open_connections() const;
  // Connections accepted so far.
  std::size_t connections() const;
  // Waits until no connection is open any more (the clients closed theirs).
  bool wait_until_all_closed(std::chrono::milliseconds timeout) const;

 private:
  struct Connection;

  void run();
  // Each returns false once the connection is finished with and must be closed.
  bool on_readable(Connection& c);
  bool on_writable(Connection& c);
  bool act_on_request(Connection& c);
  void refill(Connection& c, std::chrono::steady_clock::time_point now);

  int listen_fd_ = -1;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<RawStep> script_;
  RawStep fallback_;
  std::function<RawStep(std::size_t)> make_step_;
  std::size_t made_ = 0;
  std::vector<std::string> requests_;
  std::size_t open_ = 0;
  std::size_t accepted_ = 0;

  std::thread thread_;
};

}  // namespace vantorel::testing
