// The life of a crawl's journal, for the main window and vantorel-cli alike: a new journal at
// Start, the replay of one left behind (restored or resumed), durability once a second, the
// report of a write failure, and its removal once the table is saved. The crawl itself writes
// the records (see Crawl::attach_journal); this owns the file around them. No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mining/core/crawl.h"
#include "mining/core/journal.h"

namespace vantorel {

class CrawlJournal {
 public:
  // The journal of `crawl` lives at `path`.
  CrawlJournal(Crawl& crawl, std::string path);

  const std::string& path() const { return path_; }
  // Told when the journal cannot be written any more; the crawl goes on without one.
  std::function<void(const std::string& reason)> on_error;

  // A new, empty journal for the crawl about to start (its folder made where missing).
  // Throws JournalError; the crawl then has no journal.
  void begin();
  // The rows a journal left at the path would give back; 0 when there is none usable.
  std::int32_t rows_left() const noexcept;
  // Replays the journal at the path into the crawl's table and goes on appending to it.
  // Throws JournalError (the table is then whatever the replay reached, without a journal).
  JournalReplay replay();
  // Makes the journal durable when a second has passed since it last was; a write failure
  // goes to on_error.
  void sync();
  // The table is saved: the journal is closed and its file removed.
  void remove();

 private:
  Crawl& crawl_;
  std::string path_;
};

}  // namespace vantorel
