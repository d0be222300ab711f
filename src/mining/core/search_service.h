// Addresses of the search services: the results page that a crawl requests and the three
// look-ups that open a keyword in the browser. Keywords are GBK bytes, every byte hex-encoded.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// "http://" + baiduhost + "/s?wd=" + percent_encode(keyword, PercentKeep::none): requested by the
// crawl, and opened by the Baidu look-up.
std::string search_address(std::string_view baiduhost, std::string_view keyword);
std::string google_lookup_address(std::string_view googlehost, std::string_view keyword);
std::string baiduindex_lookup_address(std::string_view baiduindexhost, std::string_view keyword);

}  // namespace vantorel
