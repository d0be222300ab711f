#include "cli/crawl_driver.h"

#include <filesystem>

#include "app/core/host_settings.h"
#include "cli/exit_status.h"

namespace vantorel::cli {

CrawlDriver::CrawlDriver(CrawlSession& session, const CrawlOptions& options)
    : session_(session), crawl_(session.crawl()), options_(options) {
  crawl_.set_suggest_host(host_settings().suggesthost);
  if (options_.pause) crawl_.first_pause_seconds = *options_.pause;
  crawl_.subscribe(*this);
}

CrawlDriver::~CrawlDriver() { crawl_.unsubscribe(*this); }

std::string CrawlDriver::start(const std::string& seed_box) {
  return crawl_.start(CrawlSettings{seed_box, options_.delay, options_.expansion, options_.filter,
                                    options_.suggest, options_.suggest_only, options_.limits});
}

void CrawlDriver::begin(Clock::time_point started) {
  started_ = started;
  next_walk_ = started + std::chrono::milliseconds(crawl_.walk_period);
  next_expansion_ = started + std::chrono::milliseconds(crawl_.expansion_period);
}

bool CrawlDriver::ended() const { return !crawl_.walk_timer_on && !crawl_.expansion_timer_on; }

void CrawlDriver::stop() {
  if (ended()) return;
  session_.stop();
  stopped_ = true;
}

CrawlDriver::Clock::time_point CrawlDriver::step(Clock::time_point now) {
  if (ended()) return Clock::time_point::max();
  if (options_.max_time &&
      std::chrono::duration<double>(now - started_).count() >= *options_.max_time) {
    timed_out_ = true;
    stop();
    return Clock::time_point::max();
  }
  // A service that insists on its verification page: with suggestions asked, the crawl goes
  // on by them alone; otherwise, or when it never answered, no more asking.
  if (refused_) {
    if (*refused_ == ServiceRefusal::verification && crawl_.leave_results_pages()) {
      refused_.reset();
      if (on_suggestions_only) on_suggestions_only();
    } else {
      session_.stop();
      return Clock::time_point::max();
    }
  }
  // When both are due, the walk goes first, as in the window.
  if (crawl_.walk_timer_on && now >= next_walk_) {
    session_.walk_tick();
    next_walk_ = now + std::chrono::milliseconds(crawl_.walk_period);
  }
  if (crawl_.expansion_timer_on && now >= next_expansion_) {
    session_.expansion_tick();
    next_expansion_ = now + std::chrono::milliseconds(crawl_.expansion_period);
  }
  session_.sync();
  Clock::time_point next = Clock::time_point::max();
  if (crawl_.walk_timer_on) next = next_walk_;
  if (crawl_.expansion_timer_on) next = std::min(next, next_expansion_);
  if (options_.max_time && next != Clock::time_point::max()) {
    next = std::min(next, started_ + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(*options_.max_time)));
  }
  return next;
}

void CrawlDriver::service_refuses(ServiceRefusal why) {
  if (!refused_) refused_ = why;
}

void CrawlDriver::status_changed(const CrawlStatus& status) {
  pausing_ = status.kind == CrawlStatus::Kind::paused;
}

bool CrawlDriver::leaves_table(const std::string& out) const {
  return refused_ && crawl_.table().row_count() == 0 && !out.empty() &&
         std::filesystem::exists(out);
}

int CrawlDriver::exit_status() const {
  return refused_ ? kExitNoService : stopped_ ? kExitStopped : kExitCompleted;
}

const char* refusal_text(ServiceRefusal why) {
  return why == ServiceRefusal::verification ? "the search service insists on its verification page"
                                             : "the search service cannot be reached";
}

}  // namespace vantorel::cli
