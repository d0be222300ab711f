/*
 * Sends one POST and turns its outcome into a body or nothing. The address goes through
 * http_target first, which refuses anything but http and supplies the Host value; header_list then
 * fixes the header order, and collect_capped gathers the reply into a local CappedBody. Curl is
 * lent the headers, the form body and the reply by pointer, so all three must outlive
 * curl_easy_perform.
 */
#include "net/form_post.h"

#include <curl/curl.h>

#include <memory>

#include "net/capped_body.h"
#include "net/curl_global.h"
#include "net/header_list.h"
#include "net/http_address.h"

namespace vantorel {

std::optional<std::string> form_post(const std::string& url, const std::string& body,
                                     const SigninLimits& limits) {
  try {
    const std::optional<HttpTarget> target = http_target(url);
    if (!target) return std::nullopt;
    curl_global_once();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(),
                                                                   curl_easy_cleanup);
    if (!easy) return std::nullopt;
    CURL* e = easy.get();
    // "Expect:", a name without a value, keeps curl from adding that header.
    const CurlList headers = header_list({
        "Expect:",
        "Content-Type: application/x-www-form-urlencoded",
        "Host: " + target->host_header,
        "Accept: text/plain, */*",
        std::string("User-Agent: ") + kCommunityUserAgent,
    });
    CappedBody reply{limits.max_body, {}};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // straight to the site, whatever the environment says
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.data());
    // POSTFIELDS keeps the pointer without copying, and without an explicit size curl would stop
    // at the first zero byte.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect_capped);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    // Any curl error ends the call, so unlike in signin_get a reply stopped part way is not
    // returned, even under a 2xx status.
    if (curl_easy_perform(e) != CURLE_OK) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return std::nullopt;
    return std::move(reply.bytes);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace vantorel
