// What the crawl is doing, as data: the main window writes the design's texts from it
// (status_text), the CLI its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "mining/core/frontier.h"

namespace vantorel {

// Why a crawl is no longer running.
enum class CrawlEnd {
  idle,         // never started
  running,      // started (or resumed) and not ended
  completed,    // the walk reached the last row and it was settled
  stopped,      // Stop
  seed_failed,  // the seed's page could not be had
  nothing_new,  // the seed's page brought no row: its keywords were seen earlier in the run
  filtered,     // the seed's page brought no row: none of its keywords holds the seed
  no_related,   // the seed's page had no related search
};

struct CrawlStatus {
  enum class Kind {
    idle,       // nothing yet
    querying,   // the walk: `keyword` is asked next
    expanding,  // the expansion: `keyword` is the query just asked
    expanded,   // the expansion's pass ended
    paused,     // for `pause`, `seconds` left
    verifying,  // the user is passing a verification page in the browser window
    ended,      // for `end`; `failed_rows` rows were given up
  };
  Kind kind = Kind::idle;
  std::string keyword;  // GBK
  PauseReason pause = PauseReason::verification;
  int seconds = 0;
  CrawlEnd end = CrawlEnd::idle;
  std::int32_t failed_rows = 0;
  // While slowed down after verification pages: the crawl asks on every `pace`-th tick.
  int pace = 1;
  // The results pages kept being blocked: the crawl goes on by the suggestions alone.
  bool pages_left = false;
  // In a pause: results pages read and verification pages met so far.
  std::uint64_t pages_read = 0;
  std::uint64_t verification_pages = 0;
  bool operator==(const CrawlStatus&) const = default;

  static CrawlStatus of(Kind kind, std::string keyword = {}) {
    CrawlStatus status;
    status.kind = kind;
    status.keyword = std::move(keyword);
    return status;
  }
  static CrawlStatus paused_for(PauseReason why, int seconds) {
    CrawlStatus status = of(Kind::paused);
    status.pause = why;
    status.seconds = seconds;
    return status;
  }
  static CrawlStatus ended_for(CrawlEnd why, std::int32_t failed_rows = 0) {
    CrawlStatus status = of(Kind::ended);
    status.end = why;
    status.failed_rows = failed_rows;
    return status;
  }
};

// The status bar's panel 1 for `status`, in GBK.
std::string status_text(const CrawlStatus& status);
// Panel 2 after the slider moved to `position`: "延时：" position "毫秒".
std::string delay_text(int position);

}  // namespace vantorel
