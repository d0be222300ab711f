#include "support/raw_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <list>
#include <stdexcept>

namespace vantorel::testing {
namespace {

constexpr std::string_view kEndOfHeaders = "\r\n\r\n";

// Ignores case for ASCII letters only, whatever the locale, which is what header names need.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The length of the request at the start of `in` once all of it has arrived.
std::optional<std::size_t> complete_request_size(const std::string& in) {
  // Without the blank line the length is still unknown. With it, a 40-byte head that declares
  // Content-Length: 5 is complete at 45 bytes.
  const std::size_t end = in.find(kEndOfHeaders);
  if (end == std::string::npos) return std::nullopt;
  const std::size_t head = end + kEndOfHeaders.size();
  const RawRequest request = parse_request(std::string_view(in).substr(0, head));
  std::size_t body = 0;
  if (const auto length = request.header("Content-Length")) {
    // A value that is not a number leaves body at 0, so the request then ends with its headers.
    std::from_chars(length->data(), length->data() + length->size(), body);
  }
  if (in.size() < head + body) return std::nullopt;
  return head + body;
}

// Resetting the descriptor to -1 makes a second call harmless and keeps a reused number from being
// closed by mistake.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Makes the close that follows send a reset instead of an orderly end.
void prepare_reset(int fd) {
  // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace

// Each line in extra_headers must bring its own line ending, because the next header is appended
// directly after it.
std::string http_response(std::string_view status, std::string_view body,
                          std::string_view extra_headers) {
  std::string out = "HTTP/1.1 ";
  out += status;
  out += "\r\n";
  out += extra_headers;
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

// The first match wins when a name is repeated; header_count() shows the repeats.
std::optional<std::string> RawRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t RawRequest::header_count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& header : headers) n += same_name(header.first, name) ? 1 : 0;
  return n;
}

RawRequest parse_request(std::string_view raw) {
  RawRequest request;
  const std::size_t end = raw.find(kEndOfHeaders);
  // With no blank line in the input, end is npos and the whole input counts as the head.
  const std::string_view head = raw.substr(0, end);
  if (end != std::string_view::npos) request.body = raw.substr(end + kEndOfHeaders.size());

  std::size_t pos = 0;
  bool first = true;
  while (pos <= head.size()) {
    std::size_t eol = head.find("\r\n", pos);
    if (eol == std::string_view::npos) eol = head.size();
    const std::string_view line = head.substr(pos, eol - pos);
    pos = eol + 2;
    if (first) {
      first = false;
      // Splitting at the first and last space keeps spaces inside the target: "GET /a b HTTP/1.1"
      // gives "/a b". With fewer than two spaces the three fields stay empty, but the headers are
      // still read.
      const std::size_t a = line.find(' ');
      const std::size_t b = line.rfind(' ');
      if (a == std::string_view::npos || a == b) continue;
      request.method = line.substr(0, a);
      request.target = line.substr(a + 1, b - a - 1);
      request.version = line.substr(b + 1);
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
  return request;
}

// One client's socket with its step and progress. It owns the descriptor, so it cannot be copied,
// and erasing it from the list closes the connection.
struct RawServer::Connection {
  enum class Phase {
    kReading,    // the request is not complete yet
    kStreaming,  // sending a stream's chunks
    kWriting,    // sending the reply, or the tail of a stream
    kWaiting,    // our part is done; kept until the client closes or the server stops
  };
  int fd = -1;
  RawStep step;
  Phase phase = Phase::kReading;
  std::string in;
  std::string out;
  // Bytes of out already sent; when it equals out.size() nothing is pending.
  std::size_t sent = 0;
  bool continued = false;  // "100 Continue" already sent
  std::size_t chunks = 0;  // of the stream, sent or being sent
  // Starts at the clock's epoch, so the first chunk is due at once.
  std::chrono::steady_clock::time_point next_chunk{};

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close_fd(fd); }
};

RawServer::RawServer(std::vector<RawStep> script, std::function<RawStep(std::size_t)> make_step)
    : RawServer(std::move(script)) {
  std::lock_guard lock(mutex_);
  make_step_ = std::move(make_step);
}

RawServer::RawServer(std::vector<RawStep> script, RawStep fallback)
    : script_(script.begin(), script.end()), fallback_(std::move(fallback)) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  wake_read_fd_ = pipe_fds[0];
  wake_write_fd_ = pipe_fds[1];

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname() below reads the choice back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The reason is taken first because closing may change errno. The descriptors are closed by
    // hand since no destructor runs after a throwing constructor.
    const std::string reason = std::strerror(errno);
    close_fd(listen_fd_);
    close_fd(wake_read_fd_);
    close_fd(wake_write_fd_);
    throw std::runtime_error("raw server cannot listen: " + reason);
  }
  port_ = ntohs(address.sin_port);
  // Started last, as the loop uses the descriptors set up above.
  thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
  // The byte wakes a poll that may be sleeping without a time limit. The descriptors can be closed
  // only after the join, because the loop uses them until then.
  const char byte = 0;
  while (::write(wake_write_fd_, &byte, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  close_fd(listen_fd_);
  close_fd(wake_read_fd_);
  close_fd(wake_write_fd_);
}

// Affects only connections accepted later; one already accepted has its step.
void RawServer::add_step(RawStep step) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(step));
}

std::string RawServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::string RawServer::url(std::string_view target) const {
  return "http://" + host() + std::string(target);
}

std::vector<std::string> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Counts all requests since the start and returns false if the time runs out first.
bool RawServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::size_t RawServer::open_connections() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::size_t RawServer::connections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

// Also true before the first client has been accepted, so wait for a request first if one is
// expected.
bool RawServer::wait_until_all_closed(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return open_ == 0; });
}

void RawServer::run() {
  std::list<Connection> connections;
  std::vector<pollfd> fds;
  while (true) {
    // Streams waiting for their next chunk set how long poll may sleep.
    const auto now = std::chrono::steady_clock::now();
    int timeout = -1;
    for (Connection& c : connections) {
      refill(c, now);
      if (c.phase == Connection::Phase::kStreaming && c.sent == c.out.size()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(c.next_chunk - now);
        const int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
    }
    fds.clear();
    fds.push_back({wake_read_fd_, POLLIN, 0});
    fds.push_back({listen_fd_, POLLIN, 0});
    for (const Connection& c : connections) {
      const bool writing = c.sent < c.out.size() || c.phase == Connection::Phase::kWriting;
      fds.push_back({c.fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0});
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;  // asked to stop

    std::size_t index = 2;
    std::size_t closed = 0;
    for (auto it = connections.begin(); it != connections.end(); ++index) {
      const short revents = fds[index].revents;
      bool keep = true;
      if (revents & (POLLERR | POLLNVAL)) {
        keep = false;
      } else if (revents & POLLOUT) {
        keep = on_writable(*it);
      } else if (revents & (POLLIN | POLLHUP)) {
        keep = on_readable(*it);
      }
      if (keep) {
        ++it;
      } else {
        it = connections.erase(it);
        ++closed;
      }
    }
    if (closed > 0) {
      std::lock_guard lock(mutex_);
      open_ -= closed;
      changed_.notify_all();
    }
    if (fds[1].revents & POLLIN) {
      while (true) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        Connection& c = connections.emplace_back();
        c.fd = fd;
        std::lock_guard lock(mutex_);
        if (script_.empty()) {
          c.step = make_step_ ? make_step_(made_++) : fallback_;
        } else {
          c.step = std::move(script_.front());
          script_.pop_front();
        }
        ++open_;
        ++accepted_;
      }
    }
  }

  // Everything still open is closed with the server.
  std::lock_guard lock(mutex_);
  open_ -= connections.size();
  connections.clear();
  changed_.notify_all();
}

// Returns false when the connection is to be dropped, as on_writable() and act_on_request() do.
bool RawServer::on_readable(Connection& c) {
  char buffer[16384];
  const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  if (n == 0) return false;                                 // the client closed its side
  if (c.phase != Connection::Phase::kReading) return true;  // anything more is ignored

  c.in.append(buffer, static_cast<std::size_t>(n));
  if (const auto size = complete_request_size(c.in)) {
    // Cuts off anything after the first request, as a connection serves only one.
    c.in.resize(*size);
    {
      // Recorded before the answer is sent, so a client that has its reply is already in
      // requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(c.in);
      changed_.notify_all();
    }
    return act_on_request(c);
  }
  // A client that waits for leave to send its body gets it, as from any HTTP/1.1 server.
  if (!c.continued && c.in.find(kEndOfHeaders) != std::string::npos) {
    const RawRequest head = parse_request(c.in);
    if (const auto expect = head.header("Expect"); expect && same_name(*expect, "100-continue")) {
      // Set once, or each further piece of the body would queue another go-ahead. The phase stays
      // kReading, and the pending output alone makes the loop poll for writing.
      c.continued = true;
      c.out = "HTTP/1.1 100 Continue\r\n\r\n";
      c.sent = 0;
    }
  }
  return true;
}

bool RawServer::act_on_request(Connection& c) {
  switch (c.step.kind) {
    case RawStep::Kind::kReset:
      prepare_reset(c.fd);
      return false;
    case RawStep::Kind::kSilent:
      // Still polled for input, so the client's close is noticed and frees the connection.
      c.phase = Connection::Phase::kWaiting;
      return true;
    case RawStep::Kind::kReply:
    case RawStep::Kind::kReplyAndHold:
      // Appended: a "100 Continue" may still be on its way out.
      c.out.erase(0, c.sent);
      c.sent = 0;
      c.out += c.step.bytes;
      c.phase = Connection::Phase::kWriting;
      // With no bytes to send, the ending is run directly.
      return c.out.empty() ? on_writable(c) : true;
    case RawStep::Kind::kStream:
      c.out.erase(0, c.sent);
      c.sent = 0;
      c.out += c.step.bytes;
      // Only the head is queued here; refill() adds the chunks once it has been sent.
      c.phase = Connection::Phase::kStreaming;
      return true;
  }
  return false;
}

void RawServer::refill(Connection& c, std::chrono::steady_clock::time_point now) {
  // The next chunk waits until the last one is fully sent, so a slow reader never makes more than
  // one pile up here.
  if (c.phase != Connection::Phase::kStreaming || c.sent < c.out.size()) return;
  const RawStream& stream = c.step.stream;
  c.out.clear();
  c.sent = 0;
  // Checked before the clock, so the tail follows the last chunk without a pause. A count of 0
  // never ends.
  if (stream.count != 0 && c.chunks == stream.count) {
    c.out = stream.tail;
    c.phase = Connection::Phase::kWriting;  // then it ends as a reply does
    return;
  }
  if (now < c.next_chunk) return;
  c.out = stream.chunk;
  ++c.chunks;
  // Counted from now rather than from the missed time, so a delay is not followed by a burst.
  c.next_chunk = now + stream.every;
}

bool RawServer::on_writable(Connection& c) {
  while (c.sent < c.out.size()) {
    // MSG_NOSIGNAL turns writing to a client that has gone into an error instead of a signal that
    // would end the process. A full socket buffer keeps the connection, and sending resumes at
    // sent.
    const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.sent += static_cast<std::size_t>(n);
  }
  // A finished chunk or "100 Continue" skips this and stays in its phase.
  if (c.phase == Connection::Phase::kWriting) {
    const bool streamed = c.step.kind == RawStep::Kind::kStream;
    if (streamed && c.step.stream.reset_at_end) {
      prepare_reset(c.fd);
      return false;
    }
    // Half-close, then wait for the client to close: closing at once could turn the end of
    // the reply into a reset if more bytes from the client are still arriving.
    if (c.step.kind == RawStep::Kind::kReply || streamed) ::shutdown(c.fd, SHUT_WR);
    // After kReplyAndHold the sending side stays open, so the client gets the bytes but no end of
    // the connection.
    c.phase = Connection::Phase::kWaiting;
  }
  return true;
}

}  // namespace vantorel::testing
