/*
 * Works out from the environment whether this process was started with a socket already open, and
 * claims that socket. take_activated_listener reads the variables, has activation_count judge them
 * without touching any descriptor, clears them, and only then checks descriptor 3. Three outcomes
 * stay apart: nothing handed over gives -1, an unusable hand-over throws, and a good one gives the
 * descriptor.
 */
#include "site/socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace vantorel::site {
namespace {

// A decimal number of digits alone, within [0, max].
std::optional<long> decimal_number(const char* text, long max) {
  const std::string_view digits(text);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  long value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (value > max) return std::nullopt;
  return value;
}

bool is_listening_stream(int fd) {
  int type = 0;
  int listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  // getsockopt writes the length it used back into size, so it is set again before the second
  // call.
  size = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening == 1;
}

}  // namespace

ActivationCount activation_count(const char* listen_pid, const char* listen_fds, pid_t pid) {
  if (!listen_pid || !listen_fds) return {};
  // Meant for another process (the variables were inherited): not ours to take.
  const std::optional<long> owner = decimal_number(listen_pid, 0x7fffffffL);
  // An unreadable LISTEN_PID counts as another process's and is no error; a bad LISTEN_FDS is one,
  // but only once the pid matches.
  if (!owner || *owner != pid) return {};
  const std::optional<long> count = decimal_number(listen_fds, 1024);
  // An empty optional never equals 0, so "abc" or "2000" (above 1024) passes this line and gets
  // the error below.
  if (count == 0) return {};
  if (!count) {
    return {0, "LISTEN_FDS is \"" + std::string(listen_fds) + "\", not a number of sockets"};
  }
  if (*count != 1) {
    return {0, "the service manager handed over " + std::to_string(*count) +
                   " sockets; the site listens on one (one ListenStream= in its socket unit)"};
  }
  return {1, std::nullopt};
}

int take_activated_listener() {
  const ActivationCount handed =
      activation_count(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"), getpid());
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (handed.error) throw std::invalid_argument(*handed.error);
  if (handed.count == 0) return -1;
  const int fd = kFirstActivatedFd;
  if (!is_listening_stream(fd)) {
    throw std::invalid_argument(
        "the socket handed over by the service manager is not a listening stream socket");
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

}  // namespace vantorel::site
