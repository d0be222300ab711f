/*
 * Asks the kernel which address a socket is bound to and tests it for loopback by address family;
 * any other family counts as not loopback.
 */
#include "site/listen_address.h"

#include <netinet/in.h>

namespace vantorel::site {

bool is_loopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

bool listens_on_loopback(int listen_fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return false;
  return is_loopback(reinterpret_cast<const sockaddr*>(&address));
}

}  // namespace vantorel::site
