// A crawl's settings as Start was given them, and the bounds of its delay: the window's
// slider, the CLI's --delay and the journal's reader all hold a delay to these bounds.
#pragma once

#include <string>

namespace vantorel {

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
};

}  // namespace vantorel
