#include "net/redirect_rule.h"

#include <arpa/inet.h>

#include <cstdint>
#include <optional>
#include <string>

#include "net/http_address.h"

namespace vantorel {
namespace {

// An address's parts as a redirect is judged by them: the host in lower case and without the
// dots that may end it, as "Host." and "host" name the same host.
std::optional<AddressParts> parts_of(const std::string& address) {
  std::optional<AddressParts> parts = address_parts(address);
  if (!parts) return std::nullopt;
  for (char& c : parts->host) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  while (parts->host.ends_with('.')) parts->host.pop_back();
  return parts;
}

bool is_address(std::string_view host) {
  if (host.starts_with('[')) return true;
  in_addr v4{};
  return inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1;
}

// The domain a host's service lives under: "www.baidu.com" -> "baidu.com"; a name of one or
// two labels is its own domain.
std::string_view domain_of(std::string_view host) {
  const std::size_t first = host.find('.');
  if (first == std::string_view::npos || host.find('.', first + 1) == std::string_view::npos) {
    return host;
  }
  return host.substr(first + 1);
}

bool under(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

bool local_v4(std::uint32_t a) {
  const auto in = [a](std::uint32_t net, int bits) {
    return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits));
  };
  return in(0x7F000000, 8) || in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||
         in(0xA9FE0000, 16) || in(0x64400000, 10) || in(0x00000000, 8);
}

}  // namespace

bool redirect_allowed(const std::string& origin, const std::string& target,
                      const RedirectRule& rule) {
  const std::optional<AddressParts> from = parts_of(origin);
  const std::optional<AddressParts> to = parts_of(target);
  if (!from || !to || to->credentials) return false;
  if (to->scheme != "http" && to->scheme != "https") return false;
  if (to->host == from->host) {
    if (to->scheme == "http") return from->scheme == "http" && to->port == from->port;
    return to->port == "443" || to->port == from->port;
  }
  if (is_address(from->host) || is_address(to->host)) return false;
  if (!under(to->host, domain_of(from->host))) return false;
  if (to->port != (to->scheme == "http" ? "80" : "443")) return false;
  return rule.other_host && rule.other_host(target);
}

bool is_local_address(std::string_view ip) {
  const std::string text(ip);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return local_v4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  const std::uint8_t* b = v6.s6_addr;
  bool zero_head = true;  // the first ten bytes zero
  for (int i = 0; i < 10; ++i) zero_head = zero_head && b[i] == 0;
  if (zero_head && b[10] == 0xFF && b[11] == 0xFF) {  // ::ffff:a.b.c.d
    return local_v4(std::uint32_t(b[12]) << 24 | std::uint32_t(b[13]) << 16 |
                    std::uint32_t(b[14]) << 8 | b[15]);
  }
  if (zero_head && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 &&
      b[15] <= 1) {
    return true;  // :: and ::1
  }
  return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

}  // namespace vantorel
