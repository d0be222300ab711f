// A crawl's settings as Start was given them, and the bounds of its delay: the window's
// slider, the CLI's --delay and the journal's reader all hold a delay to these bounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// Bounds on what a walk adds; each 0 (or empty) leaves the walk unbounded, as by default.
struct WalkLimits {
  static constexpr std::int32_t kMaxDepthLimit = 1000;
  static constexpr std::int32_t kMaxRowsLimit = 2147483647;
  static constexpr bool valid_depth(long long n) { return n >= 1 && n <= kMaxDepthLimit; }
  static constexpr bool valid_rows(long long n) { return n >= 1 && n <= kMaxRowsLimit; }

  // A keyword deeper than this is not added (the seed's own answers have depth 1).
  std::int32_t max_depth = 0;
  // No row past this many of the crawl is added; the crawl completes when they are read.
  std::int32_t max_rows = 0;
  // A keyword holding any of these (GBK; ASCII letters match in either case) is not added.
  std::vector<std::string> exclude;

  bool any() const { return max_depth > 0 || max_rows > 0 || !exclude.empty(); }
  bool operator==(const WalkLimits&) const = default;
};

struct CrawlSettings {
  static constexpr int kDefaultDelay = 500;
  static constexpr int kMinDelay = 100;
  static constexpr int kMaxDelay = 10000;
  static constexpr bool valid_delay(long long ms) { return ms >= kMinDelay && ms <= kMaxDelay; }

  std::string seed;  // GBK, as lowered by Start
  int delay = kDefaultDelay;
  bool expansion = true;
  bool filter = true;
  bool suggest = false;  // the search box's suggestions asked beside each page
  // The walk and the expansion ask the suggestions alone, no results page: counts stay "0".
  bool suggest_only = false;
  WalkLimits limits = {};
};

}  // namespace vantorel
