// Small pieces shared by the site's handlers: GBK pages, redirects, cookies and the site's own
// address.
#pragma once

#include "site/http.h"

#include <string>
#include <string_view>

namespace vantorel::site {

// Where the site listens, for addresses it hands out when the request names no usable host.
struct SiteAddress {
  std::string host;
  int port = 0;
};

void send_html(Response& res, int status, const std::string& gbk_html);
void send_xml(Response& res, const std::string& gbk_xml);
void redirect(Response& res, const std::string& location);

// The value of the named cookie in the request's Cookie header, or the empty text.
std::string cookie_value(const Request& req, std::string_view name);

// "host:port", an IPv6 address in brackets ("[::1]:8080"), as an address names a listener.
std::string host_and_port(const std::string& host, int port);

// "http://" and the host the request was sent to (its Host header when that is a plain
// host[:port]), otherwise the listening address.
std::string site_root(const Request& req, const SiteAddress& address);

// Whether a browser says the request comes from a page of another site: an Origin header that
// is not this site's own root (as `site_root` gives it, case ignored; "null" included), or
// Sec-Fetch-Site "cross-site". A request without either header (the program's) is not.
bool from_another_site(const Request& req, const SiteAddress& address);

// The request's query string, decoded as a browser's form would be.
std::string query_value(const Request& req, std::string_view name);

}  // namespace vantorel::site
