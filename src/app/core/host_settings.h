// Hosts of the outside services: compiled defaults, each overridable by an environment
// variable of the same name. A value is "host" or "host:port".
#pragma once

#include <functional>
#include <string>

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

// The process-wide settings, read from the environment on first use.
const HostSettings& host_settings();

}  // namespace vantorel
