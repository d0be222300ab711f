/*
 * Builds plain-http query addresses: each public function supplies its service's path, and one
 * shared helper joins host, path and encoded keyword.
 */
#include "mining/core/search_service.h"

#include "text/bytes.h"

namespace vantorel {
namespace {

// `path` must end in the query parameter's "=", because the encoded keyword follows it directly;
// `host` must carry no scheme.
std::string address(std::string_view host, std::string_view path, std::string_view keyword) {
  std::string out = "http://";
  out.append(host);
  out.append(path);
  out.append(percent_encode(keyword, PercentKeep::none));
  return out;
}

}  // namespace

std::string search_address(std::string_view baiduhost, std::string_view keyword) {
  return address(baiduhost, "/s?wd=", keyword);
}

std::string google_lookup_address(std::string_view googlehost, std::string_view keyword) {
  return address(googlehost, "/search?q=", keyword);
}

std::string baiduindex_lookup_address(std::string_view baiduindexhost, std::string_view keyword) {
  return address(baiduindexhost, "/main/word.php?word=", keyword);
}

}  // namespace vantorel
