#include "mining/run/crawl_journal.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace vantorel {

CrawlJournal::CrawlJournal(Crawl& crawl, std::string path)
    : crawl_(crawl), path_(std::move(path)) {}

void CrawlJournal::begin() {
  crawl_.attach_journal(nullptr);
  make_journal_folder(path_);
  crawl_.attach_journal(std::make_unique<JournalWriter>(path_, true));
}

std::int32_t CrawlJournal::rows_left() const noexcept { return journal_rows(path_); }

JournalReplay CrawlJournal::replay() {
  crawl_.attach_journal(nullptr);
  JournalReplay replay = replay_journal(path_, crawl_.table());
  crawl_.attach_journal(std::make_unique<JournalWriter>(path_, false));
  return replay;
}

void CrawlJournal::sync() {
  crawl_.sync_journal();
  const std::optional<std::string> error = crawl_.take_journal_error();
  if (error && on_error) on_error(*error);
}

void CrawlJournal::remove() {
  crawl_.attach_journal(nullptr);
  std::remove(path_.c_str());
}

}  // namespace vantorel
