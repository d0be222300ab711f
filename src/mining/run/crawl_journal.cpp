/*
 * Ties a crawl to its journal file: a lock beside the file keeps other crawls off it, and a
 * recorder writes to it through whichever writer is attached. Methods that open or move the file
 * first detach the old writer, then claim the lock, and only then touch the file. The lock, once
 * taken, is kept for later calls.
 */
#include "mining/run/crawl_journal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

namespace vantorel {

CrawlJournal::CrawlJournal(Crawl& crawl, std::string path, bool private_folder)
    : crawl_(crawl),
      path_(std::move(path)),
      private_folder_(private_folder),
      recorder_(std::make_unique<JournalRecorder>(crawl)) {}

// Returns the first slot whose lock is free, already claimed. If all are taken or claiming fails,
// it returns slot 1 unclaimed, so the error comes up when begin() or another method claims it.
CrawlJournal CrawlJournal::for_window(Crawl& crawl) {
  for (int slot = 1; slot <= kWindowJournals; ++slot) {
    CrawlJournal journal(crawl, window_journal_path(slot), true);
    try {
      if (journal.try_claim()) return journal;
    } catch (const JournalError&) {
      break;
    }
  }
  return CrawlJournal(crawl, window_journal_path(1), true);
}

bool CrawlJournal::try_claim() {
  if (lock_) return true;
  // The lock file lies in the journal's folder, so the folder must exist first.
  make_journal_folder(path_, private_folder_);
  try {
    lock_ = FileLock::try_take(path_ + ".lock");
  } catch (const FileError& e) {
    throw JournalError(std::string("Cannot lock the journal ") + e.what());
  }
  return lock_.has_value();
}

void CrawlJournal::claim() {
  if (!try_claim()) {
    throw JournalError("The journal " + file_error_text(path_, "in use by another crawl"));
  }
}

void CrawlJournal::begin() {
  recorder_->attach(nullptr);
  claim();
  recorder_->attach(std::make_unique<JournalWriter>(path_));
}

std::int32_t CrawlJournal::rows_left() const noexcept { return journal_rows(path_); }

JournalReplay CrawlJournal::replay() {
  recorder_->attach(nullptr);
  // A path with nothing there gets no folder and no lock.
  struct stat st {};
  // Only a missing file is turned away here; other errors are left to the steps below.
  if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) {
    throw JournalError("Cannot read the journal " + file_error_text(path_, errno));
  }
  claim();
  JournalReplay replay = replay_journal(path_, crawl_.table());
  // The writer is given the replay's result and attached only after the table is filled.
  recorder_->attach(std::make_unique<JournalWriter>(path_, replay));
  return replay;
}

void CrawlJournal::sync() { recorder_->sync(Crawl::steady_milliseconds()); }

void CrawlJournal::remove() {
  recorder_->attach(nullptr);
  std::remove(path_.c_str());
}

void CrawlJournal::rewrite() {
  recorder_->attach(nullptr);
  claim();
  recorder_->record_table(std::make_unique<JournalWriter>(path_));
}

std::string CrawlJournal::set_aside(std::time_t when) {
  recorder_->attach(nullptr);
  claim();
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // Local time, so a journal set aside at 14:07:09 ends in "-140709". No writer is attached
  // afterwards, until begin(), replay() or rewrite().
  const std::string aside = path_ + "." + stamp;
  if (std::rename(path_.c_str(), aside.c_str()) != 0) {
    throw JournalError("Cannot keep the journal aside " + file_error_text(path_, errno));
  }
  return aside;
}

}  // namespace vantorel
