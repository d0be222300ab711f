/*
 * Answers GET and POST requests on a local server with the replies set per path, and records what
 * was asked. The handler and the test share the recorded requests, replies, hook and stopping
 * flag, all under mutex_.
 */
#include "support/community_site.h"

#include <chrono>
#include <stdexcept>

namespace vantorel::testing {

using namespace std::chrono_literals;

CommunitySite::CommunitySite() : server_([this](httplib::Server& server) { routes(server); }) {}

void CommunitySite::routes(httplib::Server& server) {
  const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    std::function<void()> hook;
    {
      std::unique_lock lock(mutex_);
      Seen seen{req.method + " " + req.target + " " + req.version, req.target, {}, req.body};
      for (const auto& [name, value] : req.headers) {
        // cpp-httplib adds these for its own bookkeeping; they were not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
          continue;
        }
        seen.headers.emplace_back(name, value);
      }
      seen_.push_back(std::move(seen));
      // The request is already recorded here, so one that gets a 404 shows up in requests() too.
      // The lookup uses the path without its query.
      const auto found = replies_.find(req.path);
      if (found == replies_.end()) {
        res.status = 404;
        return;
      }
      reply = found->second;
      // The hook is copied under the lock but called after its release, so it can itself call
      // answer() or requests() without a deadlock.
      hook = before_answer_;
      if (reply.silent) {
        // Waiting releases the mutex, so other requests are still served meanwhile.
        stopping_changed_.wait_for(lock, 30s, [this] { return stopping_; });
        return;
      }
    }
    if (hook) hook();
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    res.set_content(reply.body, reply.content_type);
  };
  server.Get(".*", handle);
  server.Post(".*", handle);
}

// Silent handlers are woken before the members, server_ among them, are destroyed; otherwise they
// could wait out their 30 seconds.
CommunitySite::~CommunitySite() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_changed_.notify_all();
}

void CommunitySite::answer(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

void CommunitySite::before_answer(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_answer_ = std::move(hook);
}

std::string CommunitySite::host() const { return server_.host(); }

std::vector<CommunitySite::Seen> CommunitySite::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

}  // namespace vantorel::testing
