/*
 * Answers a crawler's requests in tests with an in-process HTTP server whose results and
 * suggestions come from a fixed keyword graph. Handlers on the server's threads serve the home
 * page, result pages and two suggestion forms, while tests use the setters to add failures,
 * outages, blocks, delays or another markup. Both sides meet in state guarded by mutex_. A handler
 * records the request and takes its decisions under the lock, then sleeps and builds the page
 * without it. The graph is read unlocked, since nothing here changes it after construction.
 */
#include "support/search_service.h"

#include <algorithm>
#include <cstdio>

#include "support/serp_page.h"
#include "support/test_certificates.h"
#include "text/gbk_codec.h"

namespace vantorel::testing {

namespace {

// A string literal of JSON, or of the script form, escaping what the two need escaped.
std::string string_literal(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // UTF-8 bytes above 0x7F go through unchanged. The cast to unsigned in the next test matters
    // because, where char is signed, they would be negative and count as control characters.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// The value of the cookie `name` in a Cookie line, or empty.
std::string cookie_value(const std::string& line, const std::string& name) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    // The last pair has no semicolon, so find gives npos and min turns that into the end of the
    // line.
    const std::size_t end = std::min(line.find(';', at), line.size());
    const std::string pair = line.substr(at, end - at);
    // Only the first equals sign separates name from value: "A=1; B=S3:FG=1" asked for B gives
    // "S3:FG=1".
    if (pair.starts_with(name + "=")) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

// The registered handlers keep this pointer, so the object must stay in place while the server
// runs.
SearchService::SearchService(std::map<std::string, SearchNode> graph, ServiceRules rules)
    : graph_(std::move(graph)),
      rules_(rules),
      server_([this](httplib::Server& server) { routes(server); }, /*keep_alive=*/true,
              rules.https ? &TestCertificates::get().server() : nullptr) {}

// Makes a session without a request and returns the bare cookie value for the test to send. The
// empty time stored with it means the session has not fetched a page yet.
std::string SearchService::new_session() {
  std::lock_guard lock(mutex_);
  const std::string value = "S" + std::to_string(next_session_++) + ":FG=1";
  sessions_[value] = {};
  return value;
}

// Takes no lock itself: the caller must already hold mutex_, as the home page and result handlers
// do.
void SearchService::set_session_cookie(httplib::Response& res) {
  const std::string value = "S" + std::to_string(next_session_++) + ":FG=1";
  sessions_[value] = {};
  res.set_header("Set-Cookie", "BAIDUID_BFESS=" + value +
                                   "; Secure; HttpOnly; Path=/; Domain=127.0.0.1; Max-Age=86400");
}

// Call with mutex_ held. An unknown session is refused but gets a cookie to come back with; a
// known one is refused if its agent does not look like a browser, or if it asks again too soon.
bool SearchService::session_allows(const httplib::Request& req, httplib::Response& res) {
  if (!rules_.session) return true;
  const std::string agent = req.get_header_value("User-Agent");
  const bool browser =
      agent.find("Chrome/") != std::string::npos && agent.find("MSIE") == std::string::npos;
  const auto session =
      sessions_.find(cookie_value(req.get_header_value("Cookie"), "BAIDUID_BFESS"));
  const auto now = std::chrono::steady_clock::now();
  if (session == sessions_.end()) {
    set_session_cookie(res);
    return false;
  }
  if (!browser) return false;
  const bool quick = session->second != std::chrono::steady_clock::time_point{} &&
                     now - session->second < std::chrono::milliseconds(400);
  // Refused requests also restart the 400 ms. Requests at 0, 300, 600 and 1100 ms are allowed,
  // refused, refused and allowed, because the third is measured from the second.
  session->second = now;
  return !quick;
}

void SearchService::routes(httplib::Server& server) {
  // The home page, which a crawl asks to learn whether an outage is over: down with the rest.
  server.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
    bool down = false;
    {
      std::lock_guard lock(mutex_);
      cookie_lines_.push_back(req.get_header_value("Cookie"));
      down = std::chrono::steady_clock::now() < down_until_;
      // A client that already has a known session keeps it. The visit leaves the session's time
      // alone, so a first search right after it is not too quick.
      if (!down && rules_.session &&
          !sessions_.contains(cookie_value(req.get_header_value("Cookie"), "BAIDUID_BFESS"))) {
        set_session_cookie(res);
      }
    }
    if (down) {
      res.set_content_provider(1024, "text/html",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.set_content("<html><title>home</title></html>", "text/html");
  });
  server.Get("/s", [this](const httplib::Request& req, httplib::Response& res) {
    // This form carries the keyword in GBK. It is converted first because the graph and the maps
    // set by tests are looked up in UTF-8.
    const std::string query = gbk_to_utf8(req.get_param_value("wd"));
    std::chrono::milliseconds wait{0};
    int failing = 0;  // the status of a failed answer, 0 for none
    bool blocked = false;
    bool down = false;
    Markup markup = Markup::line;
    std::shared_ptr<const std::string> filler;
    {
      // Markup and filler are copied here, so a setter called during the delay does not alter this
      // answer, and the shared pointer keeps the filler alive if it is replaced.
      std::lock_guard lock(mutex_);
      queries_.push_back(query);
      cookie_lines_.push_back(req.get_header_value("Cookie"));
      markup = markup_;
      filler = filler_;
      down = std::chrono::steady_clock::now() < down_until_;
      if (auto it = failing_.find(query); it != failing_.end() && it->second.times != 0) {
        failing = it->second.status;
        // A positive count is used up, so 2 fails two requests and lets the third through. A
        // negative one is never reduced and fails for good.
        if (it->second.times > 0) --it->second.times;
      }
      // Counts requests to this route whatever their keyword.
      if (blocking_ > 0) {
        blocked = true;
        --blocking_;
      }
      if (blocked_.contains(query)) blocked = true;
      // Skipped for an outage or a set failure, so those answers neither hand out a cookie nor
      // touch the session's time. It still runs for a request already blocked, which therefore
      // counts towards the pace.
      if (!down && failing == 0 && !session_allows(req, res)) blocked = true;
      if (blocked) ++verification_pages_;
      if (auto it = delays_.find(query); it != delays_.end()) wait = it->second;
    }
    // Sleeping outside the lock lets other requests and the setters proceed meanwhile.
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    if (down) {
      // Headers promise a body that never comes: the connection is dropped mid-answer.
      res.set_content_provider(1024, "text/html",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return;
    }
    // A failure with status 200 is a successful answer with an empty body.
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
      res.set_content(verification_page(req.target), "text/html; charset=utf-8");
      return;
    }
    // A keyword missing from the graph gets a page built from this default node, not an error. It
    // is a named local because the reference below may bind to it.
    const SearchNode none;
    auto it = graph_.find(query);
    const SearchNode& node = it == graph_.end() ? none : it->second;
    const std::string page = markup == Markup::today   ? serp_today_page(node.related)
                             : markup == Markup::table ? serp_table_page(node.related, node.count)
                                                       : serp_page(node.related, node.count);
    if (!filler) {
      res.set_content(page, "text/html; charset=GBK");
      return;
    }
    // Through a provider of a known length, which the server sends as it is: compressing a
    // page of this size for every request would take more CPU than anything measured.
    auto body = std::make_shared<const std::string>(real_size_page(page, *filler));
    // The provider runs after this handler has returned, so the lambda holds its own share of the
    // body. The charset differs from the plain page's because real_size_page returns UTF-8.
    res.set_content_provider(
        body->size(), "text/html; charset=utf-8",
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, std::min(length, body->size() - offset));
        });
  });
  server.Get("/sugrec", [this](const httplib::Request& req, httplib::Response& res) {
    // Unlike the other two forms, this one carries the keyword in UTF-8 already.
    const std::string query = req.get_param_value("wd");
    std::vector<std::string> suggestions;
    if (!suggestion_answer(query, suggestions, res)) return;
    // As the service writes it: no "g" at all when there is nothing to suggest.
    std::string json = "{\"q\":" + string_literal(query) + ",\"p\":false";
    if (!suggestions.empty()) {
      json += ",\"g\":[";
      for (std::size_t i = 0; i < suggestions.size(); ++i) {
        if (i > 0) json += ',';
        json += "{\"type\":\"sug\",\"sa\":\"s_" + std::to_string(i + 1) +
                "\",\"q\":" + string_literal(suggestions[i]) + "}";
      }
      json += ']';
    }
    json += '}';
    res.set_content(json, "application/json; charset=utf-8");
  });
  server.Get("/su", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string query = gbk_to_utf8(req.get_param_value("wd"));
    std::vector<std::string> suggestions;
    if (!suggestion_answer(query, suggestions, res)) return;
    // The list is written even when empty, unlike in the JSON form. With cb=f, keyword a and one
    // suggestion b, the reply is f({q:"a",p:false,s:["b"]});
    std::string script =
        req.get_param_value("cb") + "({q:" + string_literal(query) + ",p:false,s:[";
    for (std::size_t i = 0; i < suggestions.size(); ++i) {
      if (i > 0) script += ',';
      script += string_literal(suggestions[i]);
    }
    script += "]});";
    // Converted only once complete: the second byte of a GBK character can equal a backslash,
    // which string_literal would wrongly escape.
    res.set_content(utf8_to_gbk(script), "text/javascript; charset=GBK");
  });
}

// Shared start of both suggestion forms. False means res already holds the failure and the caller
// must add nothing; true with an empty list means the keyword has no suggestions. Sessions, blocks
// and delays play no part here.
bool SearchService::suggestion_answer(const std::string& query,
                                      std::vector<std::string>& suggestions,
                                      httplib::Response& res) {
  {
    std::lock_guard lock(mutex_);
    suggestion_queries_.push_back(query);
    if (std::chrono::steady_clock::now() < down_until_) {
      res.set_content_provider(1024, "text/plain",
                               [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      return false;
    }
    // Reached only when the service is up, so an outage does not use up failures. Only positive
    // counts fail here; a negative one has no effect, unlike in fail().
    if (auto it = failing_suggestions_.find(query);
        it != failing_suggestions_.end() && it->second > 0) {
      --it->second;
      res.status = suggestion_failure_status_;
      res.set_content("error", "text/plain");
      return false;
    }
  }
  if (auto it = graph_.find(query); it != graph_.end()) suggestions = it->second.suggestions;
  return true;
}

std::string SearchService::host() const {
  return rules_.https ? "https://" + server_.host() : server_.host();
}

std::string SearchService::ca_file() const { return TestCertificates::get().ca_file(); }

int SearchService::verification_pages() const {
  std::lock_guard lock(mutex_);
  return verification_pages_;
}

// One entry for each home page or results request, empty when it sent no cookie. Suggestion
// requests are not included.
std::vector<std::string> SearchService::cookie_lines() const {
  std::lock_guard lock(mutex_);
  return cookie_lines_;
}

// Includes keywords whose request was failed, blocked or dropped, since they are recorded before
// that is decided.
std::vector<std::string> SearchService::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

std::vector<std::string> SearchService::suggestion_queries() const {
  std::lock_guard lock(mutex_);
  return suggestion_queries_;
}

// The count is per keyword, but the status is shared: the latest call sets it for all keywords
// still failing.
void SearchService::fail_suggestions(const std::string& keyword, int times, int status) {
  std::lock_guard lock(mutex_);
  failing_suggestions_[keyword] = times;
  suggestion_failure_status_ = status;
}

// Replaces any earlier setting for the keyword; zero times ends the failures.
void SearchService::fail(const std::string& keyword, int times, int status) {
  std::lock_guard lock(mutex_);
  failing_[keyword] = Failing{times, status};
}

// Counts from now and replaces an earlier outage, so a zero span ends it. Requests already being
// delayed keep what was decided on arrival.
void SearchService::go_down_for(std::chrono::milliseconds span) {
  std::lock_guard lock(mutex_);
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

std::string without_reader_marks(std::string utf8) {
  const std::pair<std::string, std::string> words[] = {
      {"相关搜索", "相关检索"},   {"找到相关结果", "找到有关结果"},
      {"rs_new", "rs_old"},       {"relativewords", "otherwords"},
      {"id=\"rs\"", "id=\"sr\""}, {"百度安全验证", "百度安全检查"}};
  for (const auto& [from, to] : words) {
    // The search resumes after the inserted text, which keeps it right when the replacement has
    // another length, as with "relativewords".
    for (std::size_t at = utf8.find(from); at != std::string::npos;
         at = utf8.find(from, at + to.size())) {
      utf8.replace(at, from.size(), to);
    }
  }
  return utf8;
}

std::string real_size_page(const std::string& gbk_page, const std::string& filler) {
  std::string utf8 = gbk_to_utf8(gbk_page);
  const std::size_t body = utf8.find("<body>");
  // The 6 is the length of "<body>", so the filler lands just inside the body, ahead of the page's
  // own content. Without that exact tag it goes at the very front.
  utf8.insert(body == std::string::npos ? 0 : body + 6, filler);
  return utf8;
}

void SearchService::use_real_size_pages(const std::string& filler) {
  // The filler precedes the real content, so marks left in it would be found first. They are
  // replaced once, before the lock is taken, to keep requests from waiting on a large text.
  auto neutral = std::make_shared<const std::string>(without_reader_marks(filler));
  std::lock_guard lock(mutex_);
  filler_ = std::move(neutral);
}

// Sets the number still to block rather than adding to it; zero cancels.
void SearchService::block_next(int count) {
  std::lock_guard lock(mutex_);
  blocking_ = count;
}

// Lasts until called again with false, independently of block_next().
void SearchService::block(const std::string& keyword, bool blocked) {
  std::lock_guard lock(mutex_);
  if (blocked) {
    blocked_.insert(keyword);
  } else {
    blocked_.erase(keyword);
  }
}

// Affects result pages only; a zero delay removes the wait.
void SearchService::delay(const std::string& keyword, std::chrono::milliseconds ms) {
  std::lock_guard lock(mutex_);
  delays_[keyword] = ms;
}

}  // namespace vantorel::testing
