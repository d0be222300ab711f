#include "mining/core/journal_recorder.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

void JournalRecorder::write(const std::function<void(JournalWriter&)>& records, bool flush) {
  if (!writer_) return;
  try {
    records(*writer_);
    if (flush) writer_->flush(false);
  } catch (const JournalError& e) {
    writer_.reset();
    if (on_error) on_error(e.what());
  }
}

void JournalRecorder::sync(std::int64_t now_ms) {
  write([&](JournalWriter& j) { j.sync(now_ms); }, false);
}

void JournalRecorder::started(const CrawlSettings& settings) {
  write([&](JournalWriter& j) { j.started(settings); });
}

// Rows are handed to the system with the record that ends their answer (the page handled, the
// suggestions merged), not one by one.
void JournalRecorder::row_added(std::int32_t row) {
  const KeywordTable& table = crawl_.table();
  write(
      [&](JournalWriter& j) {
        j.row_added(table.serial(row), table.keyword_view(row), table.origin(row));
      },
      false);
}

void JournalRecorder::count_set(std::int32_t row) {
  const KeywordTable& table = crawl_.table();
  write([&](JournalWriter& j) { j.count_set(table.serial(row), table.count(row)); }, false);
}

void JournalRecorder::row_handled(std::int32_t serial) {
  write([&](JournalWriter& j) { j.row_handled(serial); });
}

void JournalRecorder::suffix_handled(std::int32_t suffixround, std::int32_t suffixindex) {
  write([&](JournalWriter& j) { j.suffix_handled(suffixround, suffixindex); });
}

void JournalRecorder::answer_merged(QueryKey key, RowSource source) {
  // Only the suggestions' merges are kept: a resume asks again for the others.
  if (source != RowSource::suggestion) return;
  write([&](JournalWriter& j) { j.suggestions_handled(key); });
}

void JournalRecorder::positions_moved(std::int32_t walkindex, std::int32_t suffixround,
                                      std::int32_t suffixindex) {
  write([&](JournalWriter& j) { j.positions(walkindex, suffixround, suffixindex); });
}

void JournalRecorder::row_deleted(std::int32_t serial) {
  write([&](JournalWriter& j) { j.row_deleted(serial); });
}

void JournalRecorder::rows_reordered() {
  const KeywordTable& table = crawl_.table();
  write([&](JournalWriter& j) {
    std::vector<std::int32_t> serials;
    serials.reserve(static_cast<std::size_t>(table.row_count()));
    for (std::int32_t i = 0; i < table.row_count(); ++i) serials.push_back(table.serial(i));
    j.reordered(serials);
  });
}

void JournalRecorder::rows_sorted(std::int32_t column) {
  // The column, not the order: the replay sorts the same rows by the same rule.
  write([&](JournalWriter& j) { j.sorted(column); });
}

void JournalRecorder::completed() {
  write([](JournalWriter& j) { j.completed(); });
}

void JournalRecorder::stopped() {
  write([](JournalWriter& j) { j.stopped(); });
}

void JournalRecorder::resumed() {
  write([](JournalWriter& j) { j.resumed(); });
}

void JournalRecorder::record_table(std::unique_ptr<JournalWriter> writer) {
  attach(std::move(writer));
  const KeywordTable& table = crawl_.table();
  write([&](JournalWriter& j) {
    j.started(crawl_.settings());
    // A journal's serials follow each other from 1: a row deleted is written with its keyword
    // and deleted again, so that its replay still counts the keyword seen and a later crawl
    // does not bring the row back.
    std::vector<std::int32_t> at_serial(static_cast<std::size_t>(table.rowserial) + 1, -1);
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(table.row_count()));
    for (std::int32_t i = 0; i < table.row_count(); ++i) {
      at_serial[static_cast<std::size_t>(table.serial(i))] = i;
      order.push_back(table.serial(i));
    }
    std::vector<std::string_view> deleted(at_serial.size());
    for (const KeywordTable::DeletedRow& gone : table.deleted_rows()) {
      if (gone.serial > 0 && gone.serial <= table.rowserial)
        deleted[static_cast<std::size_t>(gone.serial)] = gone.keyword;
    }
    for (std::int32_t serial = 1; serial <= table.rowserial; ++serial) {
      const std::int32_t row = at_serial[static_cast<std::size_t>(serial)];
      if (row < 0) {
        j.row_added(serial, deleted[static_cast<std::size_t>(serial)]);
        j.row_deleted(serial);
        continue;
      }
      j.row_added(serial, table.keyword_view(row), table.origin(row));
      if (const std::string count = table.count(row); count != "0") j.count_set(serial, count);
    }
    if (!std::is_sorted(order.begin(), order.end())) j.reordered(order);
    j.positions(crawl_.walkindex, crawl_.suffixround, crawl_.suffixindex);
    if (crawl_.end() == CrawlEnd::completed) j.completed();
    if (crawl_.end() == CrawlEnd::stopped) j.stopped();
  });
}

}  // namespace vantorel
