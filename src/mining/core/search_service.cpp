#include "mining/core/search_service.h"

#include "app/core/host_settings.h"
#include "text/bytes.h"

namespace vantorel {
namespace {

std::string address(std::string start, std::string_view path, std::string_view keyword) {
  start.append(path);
  start.append(percent_encode(keyword, PercentKeep::none));
  return start;
}

// The browser's look-ups open plain http addresses, whatever scheme a setting names.
std::string lookup_start(std::string_view host) {
  return "http://" + std::string(host_without_scheme(host));
}

}  // namespace

std::string search_address(std::string_view baiduhost, std::string_view keyword) {
  return address(host_origin(baiduhost), "/s?wd=", keyword);
}

std::string service_home_address(std::string_view baiduhost) {
  return host_origin(baiduhost) + "/";
}

std::string search_lookup_address(std::string_view baiduhost, std::string_view keyword) {
  return address(lookup_start(baiduhost), "/s?wd=", keyword);
}

std::string google_lookup_address(std::string_view googlehost, std::string_view keyword) {
  return address(lookup_start(googlehost), "/search?q=", keyword);
}

std::string baiduindex_lookup_address(std::string_view baiduindexhost, std::string_view keyword) {
  return address(lookup_start(baiduindexhost), "/main/word.php?word=", keyword);
}

}  // namespace vantorel
