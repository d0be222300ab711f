// Addresses of the search services: the results page that a crawl requests and the three
// look-ups that open a keyword in the browser. Keywords are GBK bytes, every byte hex-encoded.
// Hosts are host settings ("host[:port]", or with "http://" or "https://" before it).
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// The crawl's request: host_origin(baiduhost) + "/s?wd=" + percent_encode(keyword,
// PercentKeep::none), over the scheme the setting names (http when it names none).
std::string search_address(std::string_view baiduhost, std::string_view keyword);
// The service's home page, host_origin(baiduhost) + "/": asked when an outage may be over, and
// the Referer of a crawl's first search.
std::string service_home_address(std::string_view baiduhost);
// The look-ups opened in the browser: always "http://" + the host without its scheme + path +
// the encoded keyword.
std::string search_lookup_address(std::string_view baiduhost, std::string_view keyword);
std::string google_lookup_address(std::string_view googlehost, std::string_view keyword);
std::string baiduindex_lookup_address(std::string_view baiduindexhost, std::string_view keyword);

}  // namespace vantorel
