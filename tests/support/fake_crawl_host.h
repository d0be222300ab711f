// The crawl's host for tests: it records every request and, when told to, answers from a
// keyword graph (UTF-8) with pages and suggestions, or with the faults it is set to.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/crawl.h"
#include "support/request_query.h"
#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel::testing {

using Strings = std::vector<std::string>;

inline std::string sugrec_answer(const Strings& suggestions) {
  std::string json = R"({"q":"x","p":false,"g":[)";
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    json +=
        (i ? "," : "") + std::string(R"({"type":"sug","sa":"s","q":")") + suggestions[i] + "\"}";
  }
  return json + "]}";
}

inline std::string su_answer(const Strings& suggestions) {
  std::string script = "window.baidu.sug({q:\"x\",p:false,s:[";
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    script += (i ? ",\"" : "\"") + suggestions[i] + "\"";
  }
  return gbk(script + "]});");
}

struct FakeCrawlHost : CrawlHost {
  struct Node {
    Strings related;
    std::string count = {};
    Strings suggestions = {};
  };
  std::map<std::string, Node> graph;
  std::vector<Tmyhttpget> pending;
  std::vector<Tmyhttpget> made;  // every request, in order
  Strings queries;               // their keywords (UTF-8)
  std::vector<std::string> tags;
  std::function<void(const KeywordTable&, std::string_view)> on_share;
  int shares = 0;
  bool room = true;
  // Faults: page and suggestion requests of these keywords fail (with the status) this many
  // more times; pages and suggestions answered by the verification page this many more times.
  std::map<std::string, int> page_failures;
  std::map<std::string, int> suggestion_failures;
  int blocked_pages = 0;
  int blocked_suggestions = 0;
  bool suffix_pages_fail = false;  // every expansion query fails
  // The status of a failure: by default the keyword's own (not found), not the service's.
  long failure_status = 404;
  // The service cannot be reached: every request fails without an answer.
  bool unreachable = false;

  bool has_room() const override { return room; }
  void gotourl(Tmyhttpget request) override {
    made.push_back(request);
    queries.push_back(query_of(request));
    tags.push_back(request.tagstr);
    pending.push_back(std::move(request));
  }
  void share(const KeywordTable& table, std::string_view seed) override {
    ++shares;
    if (on_share) on_share(table, seed);
  }
  const Node& node(const std::string& query) const {
    static const Node none;
    const auto it = graph.find(query);
    return it == graph.end() ? none : it->second;
  }
  // The page of a keyword (UTF-8), as the graph has it.
  std::string page_for(const std::string& query) const {
    return serp_page(node(query).related, node(query).count);
  }
  PageReply reply_for(const Tmyhttpget& request) {
    const std::string query = query_of(request);
    if (unreachable) return {false, {}, {}, 0};
    if (!request.suggestion) {
      if (suffix_pages_fail && query.find(' ') != std::string::npos) {
        return {false, {}, {}, failure_status};
      }
      if (int& left = page_failures[query]; left > 0) {
        --left;
        return {false, {}, {}, failure_status};
      }
      if (blocked_pages > 0) {
        --blocked_pages;
        return {true, verification_page(), {}};
      }
      return {true, page_for(query), {}};
    }
    if (int& left = suggestion_failures[query]; left > 0) {
      --left;
      return {false, {}, {}, failure_status};
    }
    if (blocked_suggestions > 0) {
      --blocked_suggestions;
      return {true, verification_page(), {}};
    }
    const bool script = request.url.find("/su?") != std::string::npos;
    return {true,
            script ? su_answer(node(query).suggestions) : sugrec_answer(node(query).suggestions),
            {}};
  }
  // The keywords of the requests made, of one kind, as UTF-8.
  Strings queries_of(bool suggestions) const {
    Strings out;
    for (const Tmyhttpget& r : made) {
      if (r.suggestion == suggestions) out.push_back(query_of(r));
    }
    return out;
  }
  // Answers every pending request, oldest first (or newest first).
  void deliver_all(Crawl& crawl, std::string_view seed, bool filter_on = true,
                   bool newest_first = false) {
    std::vector<Tmyhttpget> batch;
    batch.swap(pending);
    if (newest_first) std::reverse(batch.begin(), batch.end());
    for (const Tmyhttpget& request : batch)
      crawl.page(request, reply_for(request), filter_on, seed);
  }
};

}  // namespace vantorel::testing
