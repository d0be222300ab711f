// Writes a crawl's events to its journal as they happen: the journal's one writer. A write
// failure ends the journal and is told to `on_error` at once; the crawl goes on without one.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "mining/core/crawl.h"
#include "mining/core/journal.h"

namespace vantorel {

class JournalRecorder final : public CrawlObserver {
 public:
  explicit JournalRecorder(Crawl& crawl) : crawl_(crawl) { crawl_.subscribe(*this); }
  ~JournalRecorder() override { crawl_.unsubscribe(*this); }
  JournalRecorder(const JournalRecorder&) = delete;
  JournalRecorder& operator=(const JournalRecorder&) = delete;

  // Every later change goes to `writer` (nullptr: none; the one before is closed).
  void attach(std::unique_ptr<JournalWriter> writer) { writer_ = std::move(writer); }
  JournalWriter* writer() { return writer_.get(); }
  // Makes the journal durable when a second has passed since it last was.
  void sync(std::int64_t now_ms);

  std::function<void(const std::string& reason)> on_error;

  void started(const CrawlSettings& settings) override;
  void row_added(std::int32_t row) override;
  void count_set(std::int32_t row) override;
  void row_handled(std::int32_t serial) override;
  void suffix_handled(std::int32_t suffixround, std::int32_t suffixindex) override;
  void answer_merged(QueryKey key, RowSource source) override;
  void positions_moved(std::int32_t walkindex, std::int32_t suffixround,
                       std::int32_t suffixindex) override;
  void row_deleted(std::int32_t serial) override;
  void rows_reordered() override;
  void rows_sorted(std::int32_t column) override;
  void completed() override;
  void stopped() override;
  void resumed() override;

  // Starts `writer` with the whole table as it stands (its settings, rows, counts, order,
  // positions and end), for a table whose journal is gone; later changes follow.
  void record_table(std::unique_ptr<JournalWriter> writer);

 private:
  // Runs `write` on the journal and hands the records to the system; a failure ends it.
  void write(const std::function<void(JournalWriter&)>& records, bool flush = true);

  Crawl& crawl_;
  std::unique_ptr<JournalWriter> writer_;
};

}  // namespace vantorel
