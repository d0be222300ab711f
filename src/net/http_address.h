// An address split into its parts, the parts of an "http://" address that a request is written
// from, and the address that a redirect's Location names. The sign-in and the forum post read
// addresses here, and the redirect rule judges each hop by the same split.
#pragma once

#include <optional>
#include <string>

namespace vantorel {

// An address as curl's URL parser reads it, so that every reader of addresses agrees on them.
struct AddressParts {
  std::string scheme;        // lower-case, whatever case was written
  std::string host;          // as written; an IPv6 address in brackets, without its zone
  std::string port;          // the written port (as a number), else the scheme's default
  std::string path;          // "/" when none is written; never the query
  bool credentials = false;  // a user name or password is written, even an empty one
};

// The parts of an address; nullopt when it does not parse, names no host or its scheme has no
// default port and none is written.
std::optional<AddressParts> address_parts(const std::string& address);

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
