/*
 * Answers each search query from the keyword graph, unless a test has arranged trouble for it. The
 * handler settles under the mutex what a query gets, using up failure and block counts even when
 * another outcome wins, then waits and answers with the lock released. An outage comes before a
 * failure, a failure before the verification page, and that before results.
 */
#include "support/search_service.h"

#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel::testing {

// The handler captures this and uses the other members, so server_ is declared last: it is built
// after them and destroyed before them.
SearchService::SearchService(std::map<std::string, SearchNode> graph)
    : graph_(std::move(graph)),
      server_([this](httplib::Server& server) { routes(server); }, /*keep_alive=*/true) {}

void SearchService::routes(httplib::Server& server) {
  server.Get("/s", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string query = gbk_to_utf8(req.get_param_value("wd"));
    std::chrono::milliseconds wait{0};
    int failing = 0;  // the status of a failed answer, 0 for none
    bool blocked = false;
    bool down = false;
    Markup markup = Markup::line;
    {
      std::lock_guard lock(mutex_);
      queries_.push_back(query);
      markup = markup_;
      down = std::chrono::steady_clock::now() < down_until_;
      // With times at 2, two queries fail as the count goes 2, 1, 0 and the third passes; a
      // negative count is never lowered, so it keeps failing.
      if (auto it = failing_.find(query); it != failing_.end() && it->second.times != 0) {
        failing = it->second.status;
        if (it->second.times > 0) --it->second.times;
      }
      if (blocking_ > 0) {
        blocked = true;
        --blocking_;
      }
      if (auto it = delays_.find(query); it != delays_.end()) wait = it->second;
    }
    // Holding the lock here would stall other queries and the setters for the whole delay.
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    if (down) {
      // Headers promise a body that never comes: the connection is dropped mid-answer.
      res.set_content_provider(1024, "text/html",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (failing == 200) {
      res.status = 200;
      return;
    }
    if (failing != 0) {
      res.status = failing;
      res.set_content("error", "text/plain");
      return;
    }
    if (blocked) {
      res.set_content(verification_page(), "text/html; charset=utf-8");
      return;
    }
    // A keyword outside the graph gets a page with no links and no figure.
    const SearchNode none;
    auto it = graph_.find(query);
    const SearchNode& node = it == graph_.end() ? none : it->second;
    const std::string page = markup == Markup::today   ? serp_today_page(node.related)
                             : markup == Markup::table ? serp_table_page(node.related, node.count)
                                                       : serp_page(node.related, node.count);
    res.set_content(page, "text/html; charset=GBK");
  });
}

std::string SearchService::host() const { return server_.host(); }

std::vector<std::string> SearchService::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

void SearchService::fail(const std::string& keyword, int times, int status) {
  std::lock_guard lock(mutex_);
  failing_[keyword] = Failing{times, status};
}

void SearchService::go_down_for(std::chrono::milliseconds span) {
  std::lock_guard lock(mutex_);
  // A later call replaces the end time, so a zero span ends an outage early.
  down_until_ = std::chrono::steady_clock::now() + span;
}

void SearchService::use_table_markup() {
  std::lock_guard lock(mutex_);
  markup_ = Markup::table;
}

void SearchService::use_today_markup() {
  std::lock_guard lock(mutex_);
  markup_ = Markup::today;
}

void SearchService::block_next(int count) {
  std::lock_guard lock(mutex_);
  blocking_ = count;
}

void SearchService::delay(const std::string& keyword, std::chrono::milliseconds ms) {
  std::lock_guard lock(mutex_);
  delays_[keyword] = ms;
}

}  // namespace vantorel::testing
