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
      session_(run_, CrawlJournal(run_.crawl(), std::move(journal)),
               [this] {
                 return CrawlSession::Inputs{seed_, false};
               }),
      driver_(session_, settings_) {
  session_.on_journal_error = [path = session_.journal().path()](const std::string& reason) {
    std::fprintf(stderr, "\nvantorel-cli batch: %s; '%s' goes on without a journal\n",
                 reason.c_str(), path.c_str());
  };
}

void SeedCrawl::begin() {
  const Clock::time_point started = Clock::now();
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
    seed_ = driver_.start(seed_box_);
  }
  driver_.begin(started);
}

int SeedCrawl::finish(const std::string& label) {
  const Crawl& job = run_.crawl();
  session_.sync();
  if (const std::optional<ServiceRefusal>& refused = driver_.refused()) {
    std::fprintf(stderr, "vantorel-cli batch: %s: %s\n", label.c_str(), refusal_text(*refused));
    // An existing table is not replaced by an empty one.
    if (driver_.leaves_table(table_)) return kExitNoService;
  }
  try {
    write_export_file(table_, job.table(), settings_.format.get());
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli batch: %s: %s\n", label.c_str(), e.what());
    return kExitBadArguments;
  }
  return driver_.exit_status();
}

}  // namespace vantorel::cli
