/*
 * Talks to the loopback address over a blocking socket and turns the bytes that come back into an
 * HttpReply. send_raw joins the steps: it opens a RawConnection, sends the request, then lets
 * read_reply call receive until the reply is complete. Socket failures surface as exceptions,
 * except in try_send and peek, which report them as return values.
 */
#include "site/support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <stdexcept>

namespace vantorel::site_test {
namespace {

// The lengths are compared first because strncasecmp gets a single count: without that, "Content"
// would match "Content-Length".
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

RawConnection::RawConnection(int port, int wait_seconds) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  if (fd_ < 0) throw std::runtime_error("socket failed");
  timeval limit{wait_seconds, 0};
  // These limits hold for a single send or recv, so a reply that trickles in can take longer than
  // wait_seconds in total.
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    close(fd_);
    throw std::runtime_error("connect failed");
  }
}

RawConnection::~RawConnection() { close(fd_); }

bool RawConnection::try_send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise SIGPIPE
    // could end the whole test process. send may take just part of the bytes, hence the loop.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void RawConnection::send_all(std::string_view bytes) {
  if (!try_send(bytes)) throw std::runtime_error("send failed");
}

bool RawConnection::receive(std::string& into) {
  char buffer[16384];
  const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
  if (n < 0) throw std::runtime_error("receive failed or timed out");
  into.append(buffer, static_cast<std::size_t>(n));
  return n > 0;
}

RawConnection::Peek RawConnection::peek() {
  char byte;
  const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return Peek::kData;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Peek::kNothing;
  return Peek::kClosed;
}

std::optional<std::string> HttpReply::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> HttpReply::headers_named(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (same_name(n, name)) values.push_back(v);
  }
  return values;
}

HttpReply send_raw(int port, std::string_view request, int wait_seconds) {
  RawConnection connection(port, wait_seconds);
  connection.send_all(request);
  return read_reply(connection);
}

HttpReply read_reply(RawConnection& connection) {
  std::string data;
  std::size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!connection.receive(data)) throw std::runtime_error("connection closed before the headers");
  }
  HttpReply reply;
  const std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  const std::string status_line = head.substr(0, line_end);
  // "HTTP/1.1 200" is 12 characters long, with the status digits at 9 to 11.
  if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12)
    throw std::runtime_error("bad status line: " + status_line);
  reply.status = std::stoi(status_line.substr(9, 3));
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    // On the last header line_end is npos; the count is then still huge, substr clips it to the
    // end of the head, and the loop stops after this line.
    const std::string line = head.substr(start, line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t value_start = colon + 1;
    while (value_start < line.size() && line[value_start] == ' ') ++value_start;
    reply.headers.emplace_back(line.substr(0, colon), line.substr(value_start));
  }
  reply.body = data.substr(head_end + 4);
  if (const auto length = reply.header("Content-Length")) {
    const std::size_t wanted = std::stoul(*length);
    while (reply.body.size() < wanted) {
      if (!connection.receive(reply.body)) throw std::runtime_error("connection closed early");
    }
    // The last receive may bring more than Content-Length states; the surplus is dropped, not kept
    // for a later read_reply.
    reply.body.resize(wanted);
  } else {
    // Without a Content-Length the body ends when the peer closes; if it stays open and quiet,
    // receive throws at the time limit.
    while (connection.receive(reply.body)) {
    }
  }
  return reply;
}

}  // namespace vantorel::site_test
