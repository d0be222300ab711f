// The parts of an "http://" address that a request is written from, and the address that a
// redirect's Location names. The sign-in and the forum post both read addresses here.
#pragma once

#include <optional>
#include <string>

namespace vantorel {

struct HttpTarget {
  std::string host_header;  // the Host line's value: the host, with ":port" only when not 80
  std::string cookie_host;  // the host without brackets, for matching cookies
  std::string path;         // the path, for matching cookies
};

// The parts of an "http://" address; nullopt for any other scheme or an address that does not
// parse.
std::optional<HttpTarget> http_target(const std::string& address);

// The address that a Location value names, relative to the address that was requested.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location);

}  // namespace vantorel
