#include "net/http_address.h"

#include <curl/curl.h>

#include <memory>
#include <utility>

namespace vantorel {
namespace {

using UrlPtr = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

std::optional<AddressParts> address_parts(const std::string& address) {
  const UrlPtr url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> scheme = url_part(url.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = url_part(url.get(), CURLUPART_HOST);
  std::optional<std::string> port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || host->empty() || !port) return std::nullopt;
  AddressParts parts;
  parts.scheme = std::move(*scheme);
  parts.host = std::move(*host);
  parts.port = std::move(*port);
  parts.path = url_part(url.get(), CURLUPART_PATH).value_or("/");
  parts.credentials = url_part(url.get(), CURLUPART_USER).has_value() ||
                      url_part(url.get(), CURLUPART_PASSWORD).has_value();
  return parts;
}

std::optional<HttpTarget> http_target(const std::string& address) {
  std::optional<AddressParts> parts = address_parts(address);
  if (!parts || parts->scheme != "http") return std::nullopt;
  HttpTarget target;
  target.host_header = parts->host;
  if (parts->port != "80") target.host_header += ":" + parts->port;
  target.cookie_host = parts->host;
  if (target.cookie_host.starts_with('[') && target.cookie_host.ends_with(']')) {
    target.cookie_host = target.cookie_host.substr(1, target.cookie_host.size() - 2);
  }
  target.path = std::move(parts->path);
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
