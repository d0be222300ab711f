/*
 * Keeps the rows in the order they are shown and remembers their keywords apart from them. Adding
 * a row writes both the row list and the seen set, while deleting or clearing touches the rows
 * only, so a keyword stays known after its row is gone.
 */
#include "mining/keyword_table.h"

#include <algorithm>

#include "text/gbk_codec.h"

namespace vantorel {

const std::string& KeywordTable::header_line() {
  static const std::string header = gbk("序号,关键词,百度收录量");
  return header;
}

std::string KeywordTable::row_text(std::int32_t i) const {
  const KeywordRow& r = row(i);
  // The number is the row's position, not its serial: once the row with serial 1 is deleted, the
  // row with serial 2 is written as 1.
  std::string text = std::to_string(i + 1);
  text.reserve(text.size() + r.keyword.size() + r.count.size() + 2);
  text.push_back(',');
  text.append(r.keyword);
  text.push_back(',');
  text.append(r.count);
  return text;
}

void KeywordTable::remove_all_rows() {
  rows_.clear();
  // clear() alone keeps the capacity; this asks for the memory back as well.
  rows_.shrink_to_fit();
}

void KeywordTable::set_count(std::int32_t i, std::string count) {
  rows_[static_cast<std::size_t>(i)].count = std::move(count);
}

void KeywordTable::add_row(std::string_view keyword) {
  ++rowserial;
  rows_.push_back(KeywordRow{std::string(keyword), "0", rowserial});
  seen_.insert(keyword);
}

void KeywordTable::delete_row(std::int32_t i) { rows_.erase(rows_.begin() + i); }

std::int32_t KeywordTable::index_of_serial(std::int32_t serial) const {
  // Rows are appended in serial order and deleting leaves only gaps, so serials ascend.
  auto it = std::lower_bound(rows_.begin(), rows_.end(), serial,
                             [](const KeywordRow& r, std::int32_t s) { return r.serial < s; });
  // The search stops at the first serial not below the wanted one, so a gap needs the equality
  // test: with serials 1 and 3, looking for 2 lands on 3 and gives -1.
  return it != rows_.end() && it->serial == serial ? static_cast<std::int32_t>(it - rows_.begin())
                                                   : -1;
}

}  // namespace vantorel
