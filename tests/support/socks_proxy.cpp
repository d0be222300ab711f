/*
 * Accepts SOCKS5 clients on a loopback port and relays each one to the loopback address it asks
 * for. One thread accepts; every client gets a worker thread that does the handshake, connects
 * onward and copies bytes both ways until an end closes. The mutex guards the list of open
 * sockets, through which the destructor wakes blocked workers before joining them.
 */
#include "support/socks_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vantorel::testing {
namespace {

// A stream socket may hand over fewer bytes than asked, so this loops until n have come; end of
// stream or an error before that gives false.
bool read_exact(int fd, void* buffer, std::size_t n) {
  auto* p = static_cast<char*>(buffer);
  while (n > 0) {
    const ssize_t got = ::recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const void* buffer, std::size_t n) {
  const auto* p = static_cast<const char*>(buffer);
  while (n > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the test process.
    const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Reads the greeting and the CONNECT request; the loopback IPv4 address asked for, or 0.
in_addr_t handshake(int fd, in_port_t& port) {
  unsigned char head[2];
  if (!read_exact(fd, head, 2) || head[0] != 5) return 0;
  // The count is a single byte, so 255 entries hold the longest list; reading it clears the stream
  // for the request.
  unsigned char methods[255];
  if (!read_exact(fd, methods, head[1])) return 0;
  const unsigned char no_auth[2] = {5, 0};
  if (!write_all(fd, no_auth, 2)) return 0;
  unsigned char request[4];
  if (!read_exact(fd, request, 4) || request[0] != 5 || request[1] != 1) return 0;
  in_addr_t address = 0;
  if (request[3] == 1) {
    if (!read_exact(fd, &address, 4)) return 0;
  } else if (request[3] == 3) {
    unsigned char length = 0;
    // Zero-filled and one byte longer than the greatest length, so the name stays terminated.
    char name[256] = {};
    if (!read_exact(fd, &length, 1) || !read_exact(fd, name, length)) return 0;
    if (std::strcmp(name, "localhost") == 0) std::strcpy(name, "127.0.0.1");
    if (inet_pton(AF_INET, name, &address) != 1) return 0;
  } else {
    return 0;
  }
  // Port and address stay in network byte order, as serve() puts them into the sockaddr
  // unconverted.
  if (!read_exact(fd, &port, 2)) return 0;
  // Loopback only: 127.0.0.0/8.
  return (ntohl(address) >> 24) == 127 ? address : 0;
}

}  // namespace

SocksProxy::SocksProxy() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
    throw std::runtime_error("test proxy cannot listen");
  }
  port_ = ntohs(at.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

SocksProxy::~SocksProxy() {
  // The flag comes first, so that the accept woken by the shutdown ends its loop. With the
  // acceptor joined, no worker can be added; the lock is released before joining the workers
  // because serve() takes it to finish.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& t : workers_) t.join();
  ::close(listener_);
}

void SocksProxy::accept_loop() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    open_.push_back(client);
    workers_.emplace_back([this, client] { serve(client); });
  }
}

void SocksProxy::serve(int client) {
  int server = -1;
  in_port_t port = 0;
  if (const in_addr_t address = handshake(client, port)) {
    server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = port;
    const bool connected =
        server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    // Version 5, status (0 for success, 5 for refused), a reserved byte, address type IPv4, then
    // six zero bytes for address and port.
    unsigned char reply[10] = {5, static_cast<unsigned char>(connected ? 0 : 5), 0, 1};
    if (connected && write_all(client, reply, sizeof reply)) {
      {
        std::lock_guard lock(mutex_);
        open_.push_back(server);
      }
      ++connections_;
      // Both ways until either side closes.
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      char buffer[16384];
      for (bool open = true; open && !stopping_;) {
        // The one-second limit lets an idle relay look at stopping_ again.
        if (::poll(fds, 2, 1000) < 0) break;
        for (int i = 0; i < 2 && open; ++i) {
          if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
          open = got > 0 && write_all(fds[1 - i].fd, buffer, static_cast<std::size_t>(got));
        }
      }
    } else if (server >= 0) {
      write_all(client, reply, sizeof reply);
    }
  }
  // Removed and closed under one lock, so the destructor cannot shut down a descriptor number that
  // has since been reused.
  std::lock_guard lock(mutex_);
  for (const int fd : {client, server}) {
    if (fd < 0) continue;
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
  }
}

}  // namespace vantorel::testing
