// A tagged search request: the address to fetch and what comes back with its page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mining/core/sources/source_reading.h"

namespace vantorel {

// The tag of a page that belongs to no row (the seed and the suffix expansion).
inline constexpr const char* kNoRowTag = "-1";

struct Tmyhttpget {
  std::string url;
  // "-1", or the decimal index of the requested row.
  std::string tagstr;
  // The crawl (counted up by each Start) during which the request was started.
  std::uint32_t generation = 0;
  // The serial of the requested row; 0 for "-1" requests.
  std::int32_t serial = 0;
  // 1 for the first request of this address, counted up by each retry after a failure.
  std::int32_t attempt = 1;
  // The suffix index of an expansion request; 0 for others.
  std::int32_t suffix = 0;
  // A retry waits until the crawl has had this many answers, so that another keyword is
  // asked first and an outage can be told from this keyword's own failure.
  std::uint64_t after_answer = 0;
  // A request for the search box's suggestions of the keyword, not for its results page: its
  // answer adds rows and never sets a count.
  bool suggestion = false;
  // Which of the crawl's keyword sources it asks (0: the keyword's primary source, its page).
  std::uint8_t source = 0;
  // Put back unspent while the crawl paused for an outage; it waits until a request for a
  // keyword not yet tried has been answered.
  bool held = false;
  // Sent to learn whether an outage is over: the first request after the pause.
  bool probe = false;
};

// The keyword a request is for within one crawl: the seed {0, 0}, a row {serial, 0}, or an
// expansion query {0, suffix index}. A page request and the suggestion request of the same
// keyword have the same key.
struct QueryKey {
  std::int32_t serial = 0;
  std::int32_t suffix = 0;
  auto operator<=>(const QueryKey&) const = default;
  bool is_seed() const { return serial == 0 && suffix == 0; }
  // The walk's keywords (the seed and the rows), as against the expansion's.
  bool walk() const { return suffix == 0; }
};

inline QueryKey key_of(const Tmyhttpget& request) { return {request.serial, request.suffix}; }

// What came back for a request: a page with the address it was finally read from (after
// redirects), or a failure (no connection, a time limit, an empty or oversize body).
struct PageReply {
  bool ok = true;
  std::string body;
  std::string final_url;
  long status = 0;  // when not ok: the HTTP status that came, 0 when no answer came at all
  std::string content_type = {};  // as the answer named it, when it did
  // Read already by the source that asked, on the thread the answer came on (the body is then
  // gone); else the crawl has the source read it.
  std::optional<SourceReading> reading = {};

  // A failure that says the service is in trouble rather than the keyword: no answer, or 5xx
  // or 429 (too many requests).
  bool service_trouble() const { return !ok && (status == 0 || status >= 500 || status == 429); }
};

}  // namespace vantorel
