// The life of a crawl's journal, for the main window and vantorel-cli alike: a new journal at
// Start, the replay of one left behind (restored or resumed), durability once a second, the
// report of a write failure, and its removal once the table is saved. It is the journal's only
// owner: its recorder takes the crawl's events and writes them. No Qt.
//
// A journal belongs to one running program: it is claimed through a lock beside it
// ("<journal>.lock") before it is written or replayed, and the claim lasts as long as this.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/file_lock.h"
#include "mining/core/crawl.h"
#include "mining/core/journal.h"
#include "mining/core/journal_recorder.h"

namespace vantorel {

class CrawlJournal {
 public:
  // The journal of `crawl` lives at `path`. Its missing folders are made (0700); a private
  // folder (the program's own) is also made this user's alone, while a folder the user named
  // keeps its mode.
  CrawlJournal(Crawl& crawl, std::string path, bool private_folder = false);
  // The main window's: the first of its journals that no other running window holds,
  // claimed. When every one is held (or the folder cannot be made), the first, unclaimed:
  // Start then reports why the crawl has no journal.
  static CrawlJournal for_window(Crawl& crawl);

  const std::string& path() const { return path_; }
  // Told when the journal cannot be written any more; the crawl goes on without one.
  void set_on_error(std::function<void(const std::string& reason)> on_error) {
    recorder_->on_error = std::move(on_error);
  }
  // The journal is being written.
  bool open() const { return recorder_->writer() != nullptr; }

  // A new, empty journal for the crawl about to start (its folder made where missing).
  // Throws JournalError, also when another program holds the journal; the crawl then has no
  // journal.
  void begin();
  // The rows a journal left at the path would give back; 0 when there is none usable.
  std::int32_t rows_left() const noexcept;
  // Replays the journal at the path into the crawl's table and goes on appending to it.
  // Throws JournalError (the table is then whatever the replay reached, without a journal);
  // when there is no file at the path, before anything is made.
  JournalReplay replay();
  // Makes the journal durable when a second has passed since it last was; a write failure
  // goes to on_error.
  void sync();
  // The table is saved: the journal is closed and its file removed.
  void remove();
  // A new journal of the whole table as it stands, for a table changed after its journal was
  // removed; later changes follow. Throws JournalError.
  void rewrite();
  // The journal left at the path is not wanted now: it is kept aside, renamed after `when`
  // ("<journal>.YYYYMMDD-HHMMSS"), and the path is free for the next crawl. Returns the new
  // name; throws JournalError.
  std::string set_aside(std::time_t when);

 private:
  // Takes the journal's lock if this does not hold it yet; false when another program does.
  // Throws JournalError when the lock file cannot be made.
  bool try_claim();
  void claim();

  Crawl& crawl_;
  std::string path_;
  bool private_folder_;
  // Held apart, so that the journal can move while the crawl keeps its subscriber.
  std::unique_ptr<JournalRecorder> recorder_;
  std::optional<FileLock> lock_;
};

}  // namespace vantorel
