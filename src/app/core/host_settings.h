// Hosts of the outside services: compiled defaults, each overridable by an environment
// variable of the same name. A value is "host" or "host:port", which means http, or either
// with the scheme written: "https://host[:port]", "http://host[:port]".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantorel {

struct HostSettings {
  std::string baiduhost;
  std::string googlehost;
  std::string baiduindexhost;
  std::string communityhost;
  // The host of the search box's suggestions, asked for in the script form; empty (the
  // default): they are asked for in the JSON form on `baiduhost`.
  std::string suggesthost;

  // Defaults overridden by VANTOREL_BAIDU_HOST, VANTOREL_GOOGLE_HOST,
  // VANTOREL_BAIDUINDEX_HOST, VANTOREL_COMMUNITY_HOST and VANTOREL_SUGGEST_HOST where set and
  // not empty.
  static HostSettings from_environment();
  // The same with a chosen lookup, for tests: returns nullptr for an unset variable.
  static HostSettings resolve(const std::function<const char*(const char*)>& lookup);
};

// The scheme a host setting asks for: "https" when it starts with "https://" (in any case),
// else "http".
std::string_view host_scheme(std::string_view setting);
// The setting without its scheme and without a "/" that ends it: "host" or "host:port".
std::string_view host_without_scheme(std::string_view setting);
// The setting as an address's start: host_scheme + "://" + host_without_scheme.
std::string host_origin(std::string_view setting);

// The setting names this machine: "localhost", an address of 127.0.0.0/8 or "[::1]", with or
// without a scheme and a port.
bool is_loopback_host(std::string_view setting);

// The process-wide settings, read from the environment on first use.
const HostSettings& host_settings();

}  // namespace vantorel
