#include "app/core/host_settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vantorel {
namespace {

bool starts_with_folded(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view host_scheme(std::string_view setting) {
  return starts_with_folded(setting, "https://") ? "https" : "http";
}

std::string_view host_without_scheme(std::string_view setting) {
  if (starts_with_folded(setting, "https://")) {
    setting.remove_prefix(8);
  } else if (starts_with_folded(setting, "http://")) {
    setting.remove_prefix(7);
  }
  while (setting.ends_with('/')) setting.remove_suffix(1);
  return setting;
}

bool is_loopback_host(std::string_view setting) {
  std::string_view host = host_without_scheme(setting);
  if (host.starts_with('[')) return host.substr(0, host.find(']') + 1) == "[::1]";
  host = host.substr(0, host.find(':'));
  if (host.size() == 9 && starts_with_folded(host, "localhost")) return true;
  // 127.a.b.c: four numbers of at most three digits, each at most 255.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  for (std::size_t at = 0; at <= host.size();) {
    const std::size_t end = std::min(host.find('.', at), host.size());
    const std::string_view part = host.substr(at, end - at);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(part)) > 255) {
      return false;
    }
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

std::string host_origin(std::string_view setting) {
  std::string out(host_scheme(setting));
  out += "://";
  out += host_without_scheme(setting);
  return out;
}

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
  // Later changes to the environment have no effect here.
  static const HostSettings settings = HostSettings::from_environment();
  return settings;
}

}  // namespace vantorel
