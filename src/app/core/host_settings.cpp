#include "app/core/host_settings.h"

#include <cstdlib>

namespace vantorel {

HostSettings HostSettings::resolve(const std::function<const char*(const char*)>& lookup) {
  auto pick = [&](const char* name, const char* fallback) {
    const char* value = lookup(name);
    return std::string(value && *value ? value : fallback);
  };
  return HostSettings{
      pick("VANTOREL_BAIDU_HOST", VANTOREL_DEFAULT_BAIDU_HOST),
      pick("VANTOREL_GOOGLE_HOST", VANTOREL_DEFAULT_GOOGLE_HOST),
      pick("VANTOREL_BAIDUINDEX_HOST", VANTOREL_DEFAULT_BAIDUINDEX_HOST),
      pick("VANTOREL_COMMUNITY_HOST", VANTOREL_DEFAULT_COMMUNITY_HOST),
      pick("VANTOREL_SUGGEST_HOST", VANTOREL_DEFAULT_SUGGEST_HOST),
  };
}

HostSettings HostSettings::from_environment() {
  return resolve([](const char* name) { return std::getenv(name); });
}

const HostSettings& host_settings() {
  static const HostSettings settings = HostSettings::from_environment();
  return settings;
}

}  // namespace vantorel
