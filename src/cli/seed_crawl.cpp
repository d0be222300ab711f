#include "cli/seed_crawl.h"

#include <cstdio>
#include <filesystem>

#include "app/core/host_settings.h"
#include "cli/exit_status.h"
#include "export/core/export_writer.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {

SeedCrawl::SeedCrawl(FetchService& fetch, CrawlRun::Post post, const CrawlOptions& settings,
                     const std::string& seed, std::string journal, std::string table)
    : settings_(settings),
      table_(std::move(table)),
      seed_box_(utf8_to_gbk(seed)),
      filter_(settings.filter),
      run_(fetch, host_settings().baiduhost, std::move(post),
           [this] {
             return CrawlRun::Inputs{filter_, seed_};
           }),
      session_(run_, CrawlJournal(run_.crawl(), std::move(journal)), [this] {
        return CrawlSession::Inputs{seed_, false};
      }) {
  Crawl& job = run_.crawl();
  job.set_suggest_host(host_settings().suggesthost);
  if (settings_.pause) job.first_pause_seconds = *settings_.pause;
  job.subscribe(*this);
  session_.on_journal_error = [path = session_.journal().path()](const std::string& reason) {
    std::fprintf(stderr, "\nvantorel-cli batch: %s; '%s' goes on without a journal\n",
                 reason.c_str(), path.c_str());
  };
}

SeedCrawl::~SeedCrawl() { run_.crawl().unsubscribe(*this); }

void SeedCrawl::begin() {
  Crawl& job = run_.crawl();
  started_ = Clock::now();
  // A journal left by an earlier run goes on (or, when its crawl completed, is restored as
  // completed); none, or an empty one, starts the crawl.
  std::error_code ec;
  const auto size = std::filesystem::file_size(session_.journal().path(), ec);
  if (!ec && size > 0) {
    const JournalReplay replay = session_.resume();
    if (replay.started) {
      // The journal's settings are the crawl's, as for `crawl --resume`.
      seed_ = replay.settings.seed;
      filter_ = replay.settings.filter;
      resumed_ = true;
    }
  }
  if (!resumed_) {
    session_.journal().begin();
    seed_ =
        job.start(CrawlSettings{seed_box_, settings_.delay, settings_.expansion, settings_.filter,
                                settings_.suggest, settings_.suggest_only, settings_.limits});
  }
  next_walk_ = started_ + std::chrono::milliseconds(job.walk_period);
  next_expansion_ = started_ + std::chrono::milliseconds(job.expansion_period);
}

bool SeedCrawl::ended() const {
  const Crawl& job = run_.crawl();
  return !job.walk_timer_on && !job.expansion_timer_on;
}

void SeedCrawl::stop() {
  if (ended()) return;
  session_.stop();
  stopped_ = true;
}

SeedCrawl::Clock::time_point SeedCrawl::step(Clock::time_point now) {
  Crawl& job = run_.crawl();
  if (ended()) return Clock::time_point::max();
  if (settings_.max_time &&
      std::chrono::duration<double>(now - started_).count() >= *settings_.max_time) {
    stop();
    return Clock::time_point::max();
  }
  // A service that insists on its verification page: with suggestions asked, the crawl goes
  // on by them alone; otherwise, or when it never answered, no more asking.
  if (refused_) {
    if (*refused_ == ServiceRefusal::verification && job.leave_results_pages()) {
      refused_.reset();
    } else {
      session_.stop();
      return Clock::time_point::max();
    }
  }
  // When both are due, the walk goes first, as in the window.
  if (job.walk_timer_on && now >= next_walk_) {
    session_.walk_tick();
    next_walk_ = now + std::chrono::milliseconds(job.walk_period);
  }
  if (job.expansion_timer_on && now >= next_expansion_) {
    session_.expansion_tick();
    next_expansion_ = now + std::chrono::milliseconds(job.expansion_period);
  }
  session_.sync();
  Clock::time_point next = Clock::time_point::max();
  if (job.walk_timer_on) next = next_walk_;
  if (job.expansion_timer_on) next = std::min(next, next_expansion_);
  if (settings_.max_time && next != Clock::time_point::max()) {
    next = std::min(next, started_ + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(*settings_.max_time)));
  }
  return next;
}

void SeedCrawl::service_refuses(ServiceRefusal why) {
  if (!refused_) refused_ = why;
}

void SeedCrawl::status_changed(const CrawlStatus& status) {
  pausing_ = status.kind == CrawlStatus::Kind::paused;
}

int SeedCrawl::finish(const std::string& label) {
  const Crawl& job = run_.crawl();
  session_.sync();
  const bool refused = refused_.has_value();
  if (refused) {
    std::fprintf(stderr, "vantorel-cli batch: %s: %s\n", label.c_str(),
                 *refused_ == ServiceRefusal::verification
                     ? "the search service insists on its verification page"
                     : "the search service cannot be reached");
    // An existing table is not replaced by an empty one.
    if (job.table().row_count() == 0 && std::filesystem::exists(table_)) return kExitNoService;
  }
  try {
    write_export_file(table_, job.table(), settings_.format.get());
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli batch: %s: %s\n", label.c_str(), e.what());
    return kExitBadArguments;
  }
  return refused ? kExitNoService : stopped_ ? kExitStopped : kExitCompleted;
}

}  // namespace vantorel::cli
