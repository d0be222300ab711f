// Whether the site listens on a loopback address only: there every client is this machine,
// and the per-address connection limit would only hinder it.
#pragma once

#include <sys/socket.h>

namespace vantorel::site {

// 127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6.
bool is_loopback(const sockaddr* address);

// The address the socket is bound to is a loopback one (false when it cannot be read).
bool listens_on_loopback(int listen_fd);

}  // namespace vantorel::site
