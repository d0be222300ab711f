// The forum post's HTTP client (IdHTTP1): one curl handle for the main window's lifetime,
// with its cookie engine on in memory, so that cookies the community site sets in one reply
// go back with the later posts of the same run. Nothing is ever written to disk.
//
// The request is written header by header in a fixed order, HTTP/1.0, on a fresh connection;
// redirects are followed here, not by curl, so that each one repeats the same POST.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace vantorel {

struct ForumLimits {
  std::chrono::milliseconds connect{15000};  // for opening the connection
  std::chrono::milliseconds total{30000};    // for each request, from start to the end of reply
};

class ForumClient {
 public:
  // The first request and up to 14 redirects.
  static constexpr int kMaxRequests = 15;

  explicit ForumClient(ForumLimits limits = {});
  ~ForumClient();
  ForumClient(const ForumClient&) = delete;
  ForumClient& operator=(const ForumClient&) = delete;

  // Posts the form body to `address` and waits for the reply, which is read and discarded.
  // Every failure (no connection, a time limit, a status outside 2xx, a bad redirect) is
  // dropped without a trace.
  void post(const std::string& address, const std::string& body) noexcept;

 private:
  struct Reply;
  Reply post_once(const std::string& url, const std::string& body);

  CURL* easy_ = nullptr;
  ForumLimits limits_;
};

}  // namespace vantorel
