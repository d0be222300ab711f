#include "net/signin_get.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "net/capped_body.h"
#include "net/curl_global.h"
#include "net/header_list.h"
#include "net/http_address.h"

namespace vantorel {
namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
CurlList request_headers(const std::string& host) {
  return header_list({
      "Content-Type: text/html",
      "Host: " + host,
      "Accept: text/html, */*",
      std::string("User-Agent: ") + kCommunityUserAgent,
  });
}

// Rounds toward zero, so 0.9 ms left becomes 0 and counts as out of time.
long milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Wipes the address when the attempt ends, its spare capacity included (the layer keeps its own
// copy of the core's wipe, which it may not include).
struct WipeAddress {
  std::string& address;
  ~WipeAddress() {
    address.resize(address.capacity());
    sodium_memzero(address.data(), address.size());
    address.clear();
  }
};

// Whether the attempt got as far as an open connection.
bool connected(CURL* e, CURLcode result) {
  if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) return false;
  if (result != CURLE_OPERATION_TIMEDOUT) return true;
  curl_off_t connect_us = 0;
  curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connect_us);
  return connect_us > 0;
}

}  // namespace

std::optional<std::string> signin_get(const std::string& url, const SigninLimits& limits,
                                      bool* reached) {
  if (reached) *reached = false;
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
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect_capped);

    const auto deadline = std::chrono::steady_clock::now() + limits.total;
    // The first address carries the password: the working copy is wiped on every way out.
    std::string address = url;
    const WipeAddress wipe_address{address};
    for (int redirects = 0;; ++redirects) {
      const std::optional<HttpTarget> target = http_target(address);
      if (!target) return std::nullopt;
      const long left = milliseconds(deadline - std::chrono::steady_clock::now());
      if (left <= 0) return std::nullopt;
      const CurlList headers = request_headers(target->host_header);
      CappedBody body{limits.max_body, {}};
      curl_easy_setopt(e, CURLOPT_URL, address.c_str());
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
      curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, left);
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                       std::min(left, static_cast<long>(limits.connect.count())));
      const CURLcode result = curl_easy_perform(e);
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
      if (reached && connected(e, result)) *reached = true;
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
