#include "net/signin_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "net/curl_global.h"

namespace vantorel {
namespace {

struct Body {
  std::size_t max = 0;
  std::string bytes;
  bool over_cap = false;
};

// Keeps one byte past the largest reply the reader takes, then stops the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  const std::size_t room = body->max + 1 - body->bytes.size();
  if (n > room) {
    body->bytes.append(data, room);
    body->over_cap = true;
    return 0;
  }
  body->bytes.append(data, n);
  return n;
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Slist = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return {};
  std::string out = text;
  curl_free(text);
  return out;
}

// Curl writes a Host line of its own, or our Host line, straight after the request line. The
// empty "Host:" first in the list switches that off; our Host line then goes out in its place
// among the others.
Slist request_headers(const std::string& host) {
  const std::vector<std::string> lines = {
      "Host:",
      "Content-Type: text/html",
      "Host: " + host,
      "Accept: text/html, */*",
      std::string("User-Agent: ") + kCommunityUserAgent,
  };
  Slist list(nullptr, curl_slist_free_all);
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (!longer) throw std::bad_alloc();
    if (!list) list.reset(longer);
  }
  return list;
}

long milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

std::optional<std::string> signin_host_header(const std::string& url) {
  Url parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  if (part(parsed.get(), CURLUPART_SCHEME) != "http") return std::nullopt;
  std::string host = part(parsed.get(), CURLUPART_HOST);
  if (host.empty()) return std::nullopt;
  // Without CURLU_DEFAULT_PORT only a port written in the address is given.
  const std::string port = part(parsed.get(), CURLUPART_PORT);
  if (!port.empty() && port != "80") host += ":" + port;
  return host;
}

std::optional<std::string> signin_get(const std::string& url, const SigninLimits& limits) {
  try {
    curl_global_once();
    Easy easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return std::nullopt;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // straight to the site, whatever the environment says
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);

    const auto deadline = std::chrono::steady_clock::now() + limits.total;
    std::string address = url;
    for (int redirects = 0;; ++redirects) {
      const std::optional<std::string> host = signin_host_header(address);
      if (!host) return std::nullopt;
      const long left = milliseconds(deadline - std::chrono::steady_clock::now());
      if (left <= 0) return std::nullopt;
      const Slist headers = request_headers(*host);
      Body body{limits.max_body, {}};
      curl_easy_setopt(e, CURLOPT_URL, address.c_str());
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, left);
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                       std::min(left, static_cast<long>(limits.connect.count())));
      const CURLcode result = curl_easy_perform(e);
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
      long status = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && body.over_cap)) {
        return std::nullopt;
      }
      if (status >= 200 && status <= 299) return std::move(body.bytes);
      char* next = nullptr;
      curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &next);
      if (status < 300 || status > 399 || !next || redirects == kMaxSigninRedirects) {
        return std::nullopt;
      }
      address = next;
    }
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vantorel
