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

// One connection to 127.0.0.1:port, for requests written in pieces or held open; sending and
// receiving each wait at most `wait_seconds`.
class RawConnection {
 public:
  explicit RawConnection(int port, int wait_seconds = 10);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False when the site has closed the connection (or stopped reading) before all went out.
  bool try_send(std::string_view bytes);
  // Throws where try_send returns false.
  void send_all(std::string_view bytes);
  // Appends what arrives; false at the end of the connection.
  bool receive(std::string& into);
  // What waits to be read, without reading or waiting: nothing, data, or the end (a reset
  // counts as the end).
  enum class Peek { kNothing, kData, kClosed };
  Peek peek();

 private:
  int fd_;
};

// Reads one reply from the connection, as send_raw does.
HttpReply read_reply(RawConnection& connection);

// Connects to 127.0.0.1:port, sends the bytes, reads one reply (by its Content-Length, or
// to the end of the connection) and closes. Throws on a network error or a malformed reply.
HttpReply send_raw(int port, std::string_view request, int wait_seconds = 10);

}  // namespace vantorel::site_test
