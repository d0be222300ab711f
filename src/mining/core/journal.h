// The crawl journal: every change to a crawl's table, appended to a file as it happens, so a
// kill or a power cut loses at most the last second. Replaying the journal gives back the
// table (rows, serials, counts, order, the seen keywords), the crawl's positions and its
// settings.
//
// File: the line "VANTOREL-JOURNAL <version>\n", then records of
// [u32 payload length][u32 CRC-32 of payload][payload], little-endian, where a payload is a
// type byte and its fields (u32 numbers, u32-length-prefixed byte strings). A torn or damaged
// last record (a crash mid-write) ends the replay there; it is never fatal.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/core/atomic_file.h"
#include "mining/core/crawl_settings.h"
#include "mining/core/keyword_table.h"
#include "mining/core/myhttpget.h"
#include "mining/core/row_origin.h"

namespace vantorel {

class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 2: each added row carries its origin (source, parent, depth); journals of 1 replay with the
// origins unknown. 3: a sort is recorded by its column, not row by row.
inline constexpr int kJournalVersion = 3;

struct JournalReplay;

// Appends records; sync() hands them to the system and has them made durable (fdatasync) at
// most once per interval, on a thread of its own so that a slow disk never holds the caller.
class JournalWriter {
 public:
  // A new journal at `path` (mode 0600): one there is emptied. Throws JournalError.
  explicit JournalWriter(std::string path);
  // Goes on with the journal at `path` after `replay` read it: a torn or damaged tail past
  // the last whole record is cut off first, so what is appended is read back. Throws
  // JournalError, also when the file is gone.
  JournalWriter(std::string path, const JournalReplay& replay);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  const std::string& path() const { return path_; }

  void started(const CrawlSettings& settings);
  void row_added(std::int32_t serial, std::string_view keyword, const RowOrigin& origin = {});
  void count_set(std::int32_t serial, std::string_view count);
  // A row page was handled (its count may have stayed as it was).
  void row_handled(std::int32_t serial);
  // A suffix page was handled.
  void suffix_handled(std::int32_t suffixround, std::int32_t suffixindex);
  // The suggestions of a keyword were merged (the rows they added come before this).
  void suggestions_handled(QueryKey key);
  void row_deleted(std::int32_t serial);
  void reordered(const std::vector<std::int32_t>& serials);
  // The rows were sorted by the column (any but the keyword's) as sortlist sorts them,
  // ascending.
  void sorted(std::int32_t column);
  void positions(std::int32_t walkindex, std::int32_t suffixround, std::int32_t suffixindex);
  void completed();
  // A running crawl was stopped (pages already asked for may still be merged after it).
  void stopped();
  // The crawl went on from its journal (after a stop too).
  void resumed();

  // Hands what is buffered to the system (it then survives the process); with `durable`,
  // also waits for the disk. Throws JournalError when the file cannot be written.
  void flush(bool durable);
  // flush(false), and where `interval_ms` has passed since the last one, has the disk made
  // durable in the background. A failure of that is thrown by the next call.
  void sync(std::int64_t now_ms, std::int64_t interval_ms = 1000);

 private:
  JournalWriter(std::string path, int flags, std::uint64_t keep_bytes);
  void record(char type, std::string_view data);
  void write_buffer();
  void throw_background_error();
  void sync_in_background();

  std::string path_;
  UniqueFd fd_;
  std::string buffer_;
  std::int64_t last_durable_ms_ = 0;
  // Written since the disk was last made (or asked to make) durable; the owner's thread only.
  bool unsynced_ = false;
  // The background fdatasync: asked for by sync(), its failure kept for the next call.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool durable_asked_ = false;
  bool closing_ = false;
  int background_error_ = 0;
  std::thread syncer_;
};

// What a journal holds beside the table, replayed.
struct JournalReplay {
  CrawlSettings settings;
  bool started = false;
  bool complete = false;
  // Stopped, and not resumed since.
  bool stopped = false;
  std::int32_t walkindex = 0;
  std::int32_t suffixround = 1;
  std::int32_t suffixindex = 1;
  // Requested before the journal ended but never handled: to be requested again.
  bool seed_handled = false;
  std::vector<std::int32_t> handled_rows;        // serials of rows whose page was read
  std::vector<std::int32_t> unhandled_rows;      // serials
  std::vector<std::int32_t> unhandled_suffixes;  // suffix indexes
  // With suggestions on: the keywords whose suggestions were merged, and those asked for
  // (the seed, the rows before the walk position, the suffixes up to the expansion's) whose
  // suggestions never were: to be asked again.
  std::vector<QueryKey> handled_suggestions;
  std::vector<QueryKey> unhandled_suggestions;
  // Bytes from the start of the file to the end of the last record replayed: what a
  // journal that goes on keeps.
  std::uint64_t whole_bytes = 0;
};

// The largest journal read: a larger file is refused, not read into memory.
inline constexpr std::size_t kMaxJournalBytes = std::size_t{1} << 30;

// Replays the journal at `path` into `table` (emptied first), as it stood when the last whole
// record was written, and returns the rest. Throws JournalError for a file that cannot be
// read, is not a regular file, is larger than kMaxJournalBytes, is not a journal or comes from
// a newer version.
JournalReplay replay_journal(const std::string& path, KeywordTable& table);
// The same over a journal's bytes.
JournalReplay replay_journal_bytes(std::string_view bytes, KeywordTable& table,
                                   const std::string& name = "journal");

// The main window's journals: "journal", "journal-2", … "journal-<kWindowJournals>" in
// $XDG_STATE_HOME/vantorel (by default ~/.local/state/vantorel), one per running window.
inline constexpr int kWindowJournals = 9;
std::string window_journal_path(int slot = 1);
// Makes the folder of `file` (and its parents) where missing, with mode 0700. A private folder
// (the window's) is also made this user's alone when it exists; a folder the user named keeps
// its mode. Throws JournalError.
void make_journal_folder(const std::string& file, bool private_folder = true);

// What lies at a path given for a new journal.
enum class JournalFileKind {
  missing,      // nothing: the journal is made there
  empty,        // an empty regular file
  ended,        // the journal of a crawl that completed
  unfinished,   // the journal of a crawl that can go on (or of a newer version, or too large)
  not_journal,  // a regular file that is no journal (a table, say)
  not_regular,  // a folder, device, pipe or socket
  unreadable,   // cannot be looked at or opened
};
JournalFileKind journal_file_kind(const std::string& path) noexcept;

// Whether the file at `path` starts as a journal does (its first line's magic); read without
// blocking, only that far.
bool starts_as_journal(const std::string& path) noexcept;

// The number of rows a journal would give back; 0 when there is no usable journal.
std::int32_t journal_rows(const std::string& path) noexcept;

}  // namespace vantorel
