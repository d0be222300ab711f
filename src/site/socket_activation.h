// The listening socket that the service manager hands over when it starts the site on demand
// (systemd's socket activation): LISTEN_PID names the process the sockets are for, LISTEN_FDS
// how many there are, from descriptor 3 on. The site takes exactly one, a listening stream
// socket; it then listens where the socket unit says, whatever --listen says.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vantorel::site {

inline constexpr int kFirstActivatedFd = 3;

// What the two variables say for process `pid`: the number of sockets handed to it (0 when
// none are, or they are meant for another process), or the reason they cannot be taken.
struct ActivationCount {
  int count = 0;
  std::optional<std::string> error;
};
ActivationCount activation_count(const char* listen_pid, const char* listen_fds, pid_t pid);

// The socket handed to this process, or -1 when none is. The variables are removed, so that no
// child takes them for its own; the socket is closed on exec. Throws std::invalid_argument with
// the reason when the sockets handed over cannot be used.
int take_activated_listener();

}  // namespace vantorel::site
