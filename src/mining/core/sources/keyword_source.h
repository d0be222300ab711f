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
#include "mining/core/sources/source_reading.h"

namespace vantorel {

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

// Shared: an answer may be read on the thread it came on, by the source that asked for it,
// while the crawl begins anew with other sources.
using KeywordSources = std::vector<std::shared_ptr<const KeywordSource>>;

}  // namespace vantorel
