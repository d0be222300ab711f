// Cookies a user exported from a browser, taken for the search service: a Netscape cookies.txt
// file, or one "Cookie:" header line (with or without its name). Only the service's own
// cookies are kept, so nothing in the file can reach another host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The domain the service's cookies belong to, from the search host setting: the host without
// its first label when it has three or more ("www.baidu.com" -> "baidu.com"), a name of one or
// two labels as it is; an address ("127.0.0.1", "[::1]") or "localhost" exactly, without the
// port.
std::string service_cookie_domain(std::string_view baiduhost);

enum class CookieImportFault {
  none,
  not_cookies,  // neither a cookies.txt file nor a Cookie line
  no_cookie,    // cookies, but none for the service's domain
};

struct CookieImport {
  // Lines of a Netscape cookies.txt file for the service's domain, ready for the jar.
  std::vector<std::string> lines;
  std::size_t dropped = 0;  // cookies of other domains (or unreadable) left out
  CookieImportFault fault = CookieImportFault::none;
};

// Reads an exported file's text for the search host `baiduhost` (a host setting). A Cookie
// line's cookies are made the service domain's session cookies for every path, sent over
// https only when the setting names https (for a name, to its subdomains too). A cookies.txt
// file's lines are kept as written when their domain is the service's or under it.
CookieImport read_browser_cookies(std::string_view text, std::string_view baiduhost);

}  // namespace vantorel
