// One seed's crawl inside a batch, driven by the batch's loop instead of a loop of its own:
// Start or resume from its journal, the ticks when they are due, the search service's refusal
// met as `vantorel-cli crawl` meets it, Stop, and its table written at the end with the exit
// status a crawl of that seed alone would give.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cli/crawl_options.h"
#include "mining/run/crawl_run.h"
#include "mining/run/crawl_session.h"
#include "mining/run/fetch_service.h"

namespace vantorel::cli {

class SeedCrawl final : private CrawlObserver {
 public:
  using Clock = std::chrono::steady_clock;

  // The crawl of `seed` (UTF-8) by the crawl's options `settings` (its seed and files aside)
  // through `fetch`, its pages handed back through `post`, its journal at `journal` and its
  // table written to `table`.
  SeedCrawl(FetchService& fetch, CrawlRun::Post post, const CrawlOptions& settings,
            const std::string& seed, std::string journal, std::string table);
  ~SeedCrawl() override;
  SeedCrawl(const SeedCrawl&) = delete;
  SeedCrawl& operator=(const SeedCrawl&) = delete;

  // Goes on from the journal when it holds this crawl, else starts with a new one. Throws
  // JournalError.
  void begin();
  // Whether begin() went on from a journal.
  bool resumed() const { return resumed_; }
  // Runs what is due at `now` and returns when it next has something to do.
  Clock::time_point step(Clock::time_point now);
  // Both of the crawl's timers are off: finish() is next.
  bool ended() const;
  // Stops the crawl (a signal to the batch).
  void stop();
  // Writes the table and returns the exit status (ExitStatus) `vantorel-cli crawl` would
  // give; messages go to stderr under `label`.
  int finish(const std::string& label);

  const Crawl& crawl() const { return run_.crawl(); }
  // Whether the crawl is paused for the service, and for how long.
  bool pausing() const { return pausing_; }

 private:
  void service_refuses(ServiceRefusal why) override;
  void status_changed(const CrawlStatus& status) override;

  const CrawlOptions& settings_;
  std::string table_;
  std::string seed_box_;  // the seed as given, GBK
  std::string seed_;      // the lowered seed the crawl reads, GBK
  bool filter_;           // keywords must contain the seed
  CrawlRun run_;
  CrawlSession session_;
  std::optional<ServiceRefusal> refused_;
  bool pausing_ = false;
  bool resumed_ = false;
  bool stopped_ = false;
  Clock::time_point started_{};
  Clock::time_point next_walk_{};
  Clock::time_point next_expansion_{};
};

}  // namespace vantorel::cli
