// A plain-socket HTTP client for the site tests: the request goes out exactly as the test
// wrote it, byte for byte, and the reply is taken apart without interpretation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::site_test {

struct HttpReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (case ignored).
  std::optional<std::string> header(std::string_view name) const;
  // Every header of that name, in order.
  std::vector<std::string> headers_named(std::string_view name) const;
};

// Connects to 127.0.0.1:port, sends the bytes, reads one reply (by its Content-Length, or
// to the end of the connection) and closes. Throws on a network error or a malformed reply.
HttpReply send_raw(int port, std::string_view request);

}  // namespace vantorel::site_test
