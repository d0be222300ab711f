// A keyword source: for a keyword, the request to make and how to read its answer into
// keywords (and, for the results page, the keyword's count). The crawl's frontier makes every
// source's requests alike; a new source is one file and one line in source_registry.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/crawl_settings.h"
#include "mining/core/myhttpget.h"
#include "mining/core/row_origin.h"
#include "mining/core/search_service.h"

namespace vantorel {

// What an answer gave.
struct SourceReading {
  bool blocked = false;               // the service's verification page: nothing read
  std::vector<std::string> keywords;  // GBK, in the answer's order
  std::optional<std::string> count;   // the keyword's count, when the answer shows one
  std::int32_t dropped = 0;           // keywords past the answer's limit, left out
};

// What the sources are made from: the hosts and the crawl's settings.
struct SourceSetup {
  std::string baiduhost;
  std::string suggesthost;  // empty: the suggestions' JSON form on the search host
  CrawlSettings settings;
};

class KeywordSource {
 public:
  virtual ~KeywordSource() = default;
  // Rows from this source's answers, as the table and the journal record them.
  virtual RowSource origin() const = 0;
  // The host its requests go to ("host" or "host:port"): outages are told per host.
  virtual const std::string& host() const = 0;
  // The address of a keyword's request (the keyword in GBK).
  virtual std::string address(std::string_view keyword) const = 0;
  // The host's home page: asked for its session cookie, and to learn whether an outage is
  // over.
  std::string home() const { return service_home_address(host()); }
  // Reads an answer that came whole (reply.ok).
  virtual SourceReading read(PageReply reply) const = 0;
};

using KeywordSources = std::vector<std::unique_ptr<KeywordSource>>;

}  // namespace vantorel
