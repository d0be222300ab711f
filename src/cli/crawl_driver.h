// What `vantorel-cli crawl` and each seed of `vantorel-cli batch` share of a crawl without
// windows: its start from the crawl's options, the ticks when they are due, --max-time, the
// search service's refusal (with suggestions asked, the crawl goes on by them alone; else it
// stops), and the exit status its end gives. The caller runs the network and the pages that
// came between the steps.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "cli/crawl_options.h"
#include "mining/run/crawl_session.h"

namespace vantorel::cli {

class CrawlDriver final : private CrawlObserver {
 public:
  using Clock = std::chrono::steady_clock;

  // Drives `session`'s crawl by `options`, which must outlive the driver.
  CrawlDriver(CrawlSession& session, const CrawlOptions& options);
  ~CrawlDriver() override;
  CrawlDriver(const CrawlDriver&) = delete;
  CrawlDriver& operator=(const CrawlDriver&) = delete;

  // Starts a new crawl of `seed_box` (GBK) by the options; returns the lowered seed it reads.
  std::string start(const std::string& seed_box);
  // The ticks and --max-time count from `started`, once the crawl is started or resumed.
  void begin(Clock::time_point started);
  // Runs what is due at `now` and returns when the crawl next has something to do.
  Clock::time_point step(Clock::time_point now);
  // Both of the crawl's timers are off: nothing is left to step.
  bool ended() const;
  // Stops the crawl from outside (a signal).
  void stop();

  // Stopped by stop() or by --max-time.
  bool stopped() const { return stopped_; }
  bool timed_out() const { return timed_out_; }
  // Why the service refused the crawl, when it refused and the crawl did not go on without it.
  const std::optional<ServiceRefusal>& refused() const { return refused_; }
  // Whether the crawl is paused for the service.
  bool pausing() const { return pausing_; }
  // Told when a service that insists on its verification page leaves the crawl to the
  // suggestions alone.
  std::function<void()> on_suggestions_only;

  // A refused crawl with no row leaves an existing table at `out` as it was.
  bool leaves_table(const std::string& out) const;
  // The exit status (ExitStatus) of the crawl's end: refused, stopped or completed.
  int exit_status() const;

 private:
  void service_refuses(ServiceRefusal why) override;
  void status_changed(const CrawlStatus& status) override;

  CrawlSession& session_;
  Crawl& crawl_;
  const CrawlOptions& options_;
  std::optional<ServiceRefusal> refused_;
  bool pausing_ = false;
  bool stopped_ = false;
  bool timed_out_ = false;
  Clock::time_point started_{};
  Clock::time_point next_walk_{};
  Clock::time_point next_expansion_{};
};

// The service's refusal as the closing messages tell it.
const char* refusal_text(ServiceRefusal why);

}  // namespace vantorel::cli
