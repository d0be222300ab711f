// The keyword table: the result of a crawl and its work list. Rows of serial, keyword and
// result count (all GBK text), the seen-keyword set, the serial counter `rowserial` and the
// completion flag `querydone`. Lives on the GUI thread; no locks.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/seen_set.h"

namespace vantorel {

struct KeywordRow {
  std::string keyword;
  std::string count;
  std::int32_t serial = 0;
};

class KeywordTable {
 public:
  // "序号,关键词,百度收录量" in GBK: the header line before exported rows.
  static const std::string& header_line();

  std::int32_t row_count() const { return static_cast<std::int32_t>(rows_.size()); }
  const KeywordRow& row(std::int32_t i) const { return rows_[static_cast<std::size_t>(i)]; }
  const std::string& keyword(std::int32_t i) const { return row(i).keyword; }
  const std::string& count(std::int32_t i) const { return row(i).count; }
  // Position, keyword and result count joined by commas; nothing quoted or escaped.
  std::string row_text(std::int32_t i) const;

  // Empties the rows; `rowserial`, `querydone` and the seen set stay as they are.
  void remove_all_rows();
  void set_count(std::int32_t i, std::string count);
  bool is_seen(std::string_view keyword) const { return seen_.contains(keyword); }
  // Appends a row with the next serial and the count "0", and marks its keyword as seen.
  void add_row(std::string_view keyword);
  void delete_row(std::int32_t i);
  // Puts the rows in a new order: row k of the result is the former row order[k]. `order`
  // must hold every index exactly once.
  void reorder(const std::vector<std::int32_t>& order);

  // The index of the row with this serial in the current order, or -1 when it is gone.
  std::int32_t index_of_serial(std::int32_t serial) const;

  std::int32_t rowserial = 0;
  std::int32_t querydone = 0;

 private:
  // A deque: appending never moves the rows already there, so a table passing a million
  // rows does not stall on one big reallocation.
  std::deque<KeywordRow> rows_;
  SeenSet seen_;
  // Rows stand in ascending serial order until a sort moves them; while they do, a serial is
  // found by binary search, afterwards through a serial-to-index map rebuilt when needed.
  bool serial_ordered_ = true;
  mutable std::vector<std::int32_t> index_by_serial_;
};

}  // namespace vantorel
