// A stand-in for the community site: a cpp-httplib server on 127.0.0.1, on a port the system
// picks, that records every request line, header and body (GET and POST) and answers each
// path with the reply the test set. A "silent" reply holds the request without answering until
// the site is stopped.
#pragma once

#include "support/http_server.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel::testing {

class CommunitySite {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "text/xml";
    std::string location;  // sent as a Location header when not empty
    bool silent = false;
  };

  struct Seen {
    std::string request_line;  // "GET /click_user.asp?... HTTP/1.1"
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // sorted by name
    std::string body;
  };

  CommunitySite();
  ~CommunitySite();
  CommunitySite(const CommunitySite&) = delete;
  CommunitySite& operator=(const CommunitySite&) = delete;

  // The reply for requests whose path is `path`; other paths get 404.
  void answer(const std::string& path, Reply reply);
  // Runs on the site's thread before each answer goes out, while the program waits for it.
  void before_answer(std::function<void()> hook);
  // "127.0.0.1:<port>"
  std::string host() const;
  std::vector<Seen> requests() const;

 private:
  void routes(httplib::Server& server);

  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  std::map<std::string, Reply> replies_;
  std::vector<Seen> seen_;
  std::function<void()> before_answer_;
  // Last, so it stops (and no handler runs) before the state above goes.
  testing::LocalHttpServer server_;
};

}  // namespace vantorel::testing
