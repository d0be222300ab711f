// A local stand-in for the web search service: answers "/s?wd=" from a keyword graph written
// by the test, with GBK results pages in the line-based markup (or the table markup, or
// today's, when asked), and the search box's suggestions from the same graph in both forms
// ("/sugrec?wd=" UTF-8 JSON, "/su?wd=" GBK script). Listens on 127.0.0.1, port 0.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/http_server.h"

namespace vantorel::testing {

struct SearchNode {
  std::vector<std::string> related;           // UTF-8
  std::string count;                          // UTF-8 figure text, empty for none
  std::vector<std::string> suggestions = {};  // UTF-8, the search box's for this keyword
};

// How the service treats its visitors. By default it answers everyone alike over http; with
// `session` it behaves as the service is reported to today: a results page is given only to a
// current browser (a User-Agent with "Chrome/" and without "MSIE") that carries the session
// cookie BAIDUID_BFESS it issued, and not twice within 0.4 s in one session; otherwise the
// verification page comes, setting the cookie (Secure, HttpOnly, Path=/, Domain=127.0.0.1), as
// the home page "/" does too. With `https` it is served over https with the tests' own CA.
struct ServiceRules {
  bool https = false;
  bool session = false;
};

// A real page's markup (UTF-8) with every marker a page reader starts from made into other
// words, to stand around a page's own markup and give it a real page's size and bytes.
std::string without_reader_marks(std::string utf8);
// The GBK page in UTF-8 with the filler after its <body>, as results stand before the foot.
std::string real_size_page(const std::string& gbk_page, const std::string& filler);

class SearchService {
 public:
  // Graph keys and values are UTF-8; the service matches GBK queries against them.
  explicit SearchService(std::map<std::string, SearchNode> graph, ServiceRules rules = {});
  SearchService(const SearchService&) = delete;
  SearchService& operator=(const SearchService&) = delete;

  // "127.0.0.1:PORT" (with https: "https://127.0.0.1:PORT"), for VANTOREL_BAIDU_HOST or the
  // crawl's host.
  std::string host() const;
  // With https: the CA file that makes its certificate trusted (for VANTOREL_CA_FILE).
  std::string ca_file() const;
  // With session rules: a session cookie's value the service takes from now on, as a browser
  // that passed the verification would hold; and the verification pages served so far.
  std::string new_session();
  int verification_pages() const;
  // The Cookie line of every request, in order of arrival, whatever it asked.
  std::vector<std::string> cookie_lines() const;
  // Page queries received so far, in order of arrival, as UTF-8.
  std::vector<std::string> queries() const;
  // Suggestion queries received so far (both forms), in order of arrival, as UTF-8.
  std::vector<std::string> suggestion_queries() const;
  // The next `times` suggestion queries for this keyword (UTF-8) fail with `status` and a
  // short error text.
  void fail_suggestions(const std::string& keyword, int times, int status = 503);
  // The next `times` queries for this keyword (UTF-8) fail: answered with an empty body, or
  // with `status` and a short error page when it is given; every later one when `times` is
  // negative.
  void fail(const std::string& keyword, int times = -1, int status = 200);
  // For `span` from now the service is out of reach: every connection is dropped before an
  // answer comes whole.
  void go_down_for(std::chrono::milliseconds span);
  // The next `count` queries, whatever they ask, get the security-verification page.
  void block_next(int count);
  // Every query for this keyword (UTF-8) gets the security-verification page, until
  // `blocked` is false again.
  void block(const std::string& keyword, bool blocked = true);
  // A query for this keyword is answered only after the delay.
  void delay(const std::string& keyword, std::chrono::milliseconds ms);
  // From now on, pages in the table markup the service has used since 2015 (links in the
  // cells of a table on one line) instead of the line-based markup.
  void use_table_markup();
  // From now on, pages in today's markup: no result figure, a stray mention of the
  // related-search words far above the block, the block in <div id="rs_new"> with hashed
  // class names and link texts in spans.
  void use_today_markup();
  // From now on, pages of real size, sent uncompressed: each page in UTF-8 (as the service
  // serves them today),
  // `filler` (UTF-8, a real page's markup, say) standing after its <body> as results would,
  // with every marker a page reader starts from made into other words, so that the page still
  // yields what the graph says.
  void use_real_size_pages(const std::string& filler);

 private:
  void routes(httplib::Server& server);
  // With session rules: whether a results-page request may have its page (false: it gets the
  // verification page, with a new session's cookie when it had none that counts).
  bool session_allows(const httplib::Request& req, httplib::Response& res);
  void set_session_cookie(httplib::Response& res);
  // Records a suggestion query and answers a fault when one is due (false), else gives the
  // graph's suggestions of the keyword.
  bool suggestion_answer(const std::string& query, std::vector<std::string>& suggestions,
                         httplib::Response& res);

  std::map<std::string, SearchNode> graph_;
  mutable std::mutex mutex_;
  std::vector<std::string> queries_;
  std::vector<std::string> suggestion_queries_;
  std::map<std::string, int> failing_suggestions_;  // keyword: failures left
  int suggestion_failure_status_ = 503;
  struct Failing {
    int times = 0;
    int status = 200;
  };
  std::map<std::string, Failing> failing_;
  std::chrono::steady_clock::time_point down_until_{};
  int blocking_ = 0;
  std::set<std::string> blocked_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  enum class Markup { line, table, today };
  Markup markup_ = Markup::line;
  std::shared_ptr<const std::string> filler_;  // UTF-8; none: pages as the markup makes them
  ServiceRules rules_;
  std::map<std::string, std::chrono::steady_clock::time_point> sessions_;  // last page asked
  int next_session_ = 1;
  int verification_pages_ = 0;
  std::vector<std::string> cookie_lines_;
  LocalHttpServer server_;
};

// The service as it is reported today: over https with the tests' CA, the session rules, and
// today's markup. Its host() is "https://127.0.0.1:PORT"; ca_file() goes in VANTOREL_CA_FILE.
class TodaysSearchService : public SearchService {
 public:
  explicit TodaysSearchService(std::map<std::string, SearchNode> graph)
      : SearchService(std::move(graph), ServiceRules{.https = true, .session = true}) {
    use_today_markup();
  }
};

}  // namespace vantorel::testing
