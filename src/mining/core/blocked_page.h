// Recognising the search service's security-verification page, which it serves to automated
// clients instead of results: nothing may be read from such a page.
#pragma once

#include <string_view>

namespace vantorel {

// True for a GBK page whose <title>, blanks trimmed, is exactly "百度安全验证": the results
// page of a query holding those words has them in its title too, beside more.
bool is_verification_page(std::string_view gbk_page);

// True when a page was finally read from a host other than `search_host` ("host" or
// "host:port") that is a verification or captcha host (such as "wappass.…").
bool is_verification_address(std::string_view final_url, std::string_view search_host);

}  // namespace vantorel
