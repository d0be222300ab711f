/*
 * Takes addresses apart and resolves redirects with curl's own URL parser, so the results agree
 * with what curl will request. Each function works on a parser handle of its own, and a failure at
 * any step comes back as nullopt.
 */
#include "net/http_address.h"

#include <curl/curl.h>

#include <memory>

namespace vantorel {
namespace {

using UrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

std::optional<HttpTarget> http_target(const std::string& address) {
  const UrlPtr url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  if (scheme != "http" || !host || host->empty()) return std::nullopt;
  // Without CURLU_DEFAULT_PORT only a port written in the address is given.
  const std::optional<std::string> port = url_part(url.get(), CURLUPART_PORT);

  HttpTarget target;
  target.host_header = *host;
  if (port && *port != "80") target.host_header += ":" + *port;
  target.cookie_host = *host;
  // An IPv6 host such as "[::1]" keeps its brackets in the Host line but is matched against
  // cookies as "::1".
  if (target.cookie_host.starts_with('[') && target.cookie_host.ends_with(']')) {
    target.cookie_host = target.cookie_host.substr(1, target.cookie_host.size() - 2);
  }
  target.path = url_part(url.get(), CURLUPART_PATH).value_or("/");
  return target;
}

std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  const UrlPtr url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  return url_part(url.get(), CURLUPART_URL);
}

}  // namespace vantorel
