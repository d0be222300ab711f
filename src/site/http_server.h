// The site's HTTP server: one event-driven connection thread (libmicrohttpd), so that slow or
// idle clients hold little more than their sockets, and a hashing pool for the handlers that
// check passwords. Requests are bounded before any handler sees them: each connection has a
// small fixed memory, the bodies being read share one budget, connections that send nothing
// are closed after a few seconds, and near the connection limit the oldest idle ones make room
// for new clients.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "site/http.h"

namespace vantorel::site {

// One core is left to the connection thread: one hashing thread fewer than the cores (at least
// one, at most four: each hash takes 64 MiB).
unsigned default_hashing_threads();

struct HttpLimits {
  std::size_t header_lines_max = 100;      // more: 431
  std::size_t header_bytes_max = 8192;     // more: 431
  std::size_t body_read_max = 1 << 20;     // a longer body is not read: 413
  std::size_t bodies_held_max = 16 << 20;  // all bodies being read together; beyond: 503
  unsigned connections_max = 4096;
  unsigned per_address_max = 64;      // from one address, unless listening on loopback
  unsigned idle_timeout_seconds = 5;  // no byte for so long: closed
  unsigned hashing_threads = default_hashing_threads();
  std::size_t hashing_queue_max = 32;  // a sign-in beyond it: 503
};

class HttpServer {
 public:
  // Every response passes through `finish` on the connection thread before it leaves (error
  // pages, common headers, the log). `log` receives handler errors, from any thread.
  using Finish = std::function<void(const Request&, Response&)>;
  using Log = std::function<void(const std::string&)>;

  // Starts serving on the listening socket, which the server then owns; each hashing thread
  // runs `prepare_hashing_thread` first. Throws when the server cannot start.
  HttpServer(const Router& router, int listen_fd, const HttpLimits& limits, Finish finish, Log log,
             std::function<void()> prepare_hashing_thread);
  // Finishes the password checks under way, then closes every connection.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantorel::site
