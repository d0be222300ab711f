#include "net/host_pace.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>

namespace vantorel {

std::string pace_key(const std::string& url) {
  using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
  Url handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return {};
  }
  char* host = nullptr;
  char* port = nullptr;
  std::string key;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(handle.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && host &&
      *host && port) {
    key = host;
    for (char& c : key) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    while (key.ends_with('.')) key.pop_back();  // "host." names the same host
    key += ':';
    key += port;
  }
  curl_free(host);
  curl_free(port);
  return key;
}

bool HostPace::try_start(const std::string& host, Clock::time_point now) {
  if (gap_ <= Clock::duration::zero() || host.empty()) return true;
  const auto it = last_.find(host);
  if (it != last_.end()) {
    if (now - it->second < gap_) return false;
    it->second = now;
    return true;
  }
  try {
    if (last_.size() >= forget_at_) forget_passed(now);
    last_.emplace(host, now);
  } catch (const std::bad_alloc&) {
    // Short of memory the request goes unpaced rather than failing.
  }
  return true;
}

HostPace::Clock::time_point HostPace::next_start(const std::string& host,
                                                 Clock::time_point now) const {
  if (gap_ <= Clock::duration::zero() || host.empty()) return now;
  const auto it = last_.find(host);
  if (it == last_.end()) return now;
  return std::max(now, it->second + gap_);
}

void HostPace::forget_passed(Clock::time_point now) {
  std::erase_if(last_, [&](const auto& entry) { return now - entry.second >= gap_; });
  forget_at_ = std::max<std::size_t>(64, 2 * last_.size());
}

}  // namespace vantorel
