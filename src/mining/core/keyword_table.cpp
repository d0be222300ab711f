#include "mining/core/keyword_table.h"

#include <algorithm>

#include "text/gbk_codec.h"

namespace vantorel {

const std::string& KeywordTable::header_line() {
  static const std::string header = gbk("序号,关键词,百度收录量");
  return header;
}

std::string KeywordTable::row_text(std::int32_t i) const {
  const KeywordRow& r = row(i);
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
  rows_.shrink_to_fit();
  serial_ordered_ = true;
  index_by_serial_.clear();
}

void KeywordTable::set_count(std::int32_t i, std::string count) {
  rows_[static_cast<std::size_t>(i)].count = std::move(count);
}

void KeywordTable::add_row(std::string_view keyword) {
  ++rowserial;
  rows_.push_back(KeywordRow{std::string(keyword), "0", rowserial});
  seen_.insert(keyword);
  if (!index_by_serial_.empty()) {
    index_by_serial_.resize(static_cast<std::size_t>(rowserial) + 1, -1);
    index_by_serial_.back() = row_count() - 1;
  }
}

void KeywordTable::delete_row(std::int32_t i) {
  rows_.erase(rows_.begin() + i);
  index_by_serial_.clear();
}

void KeywordTable::reorder(const std::vector<std::int32_t>& order) {
  // Applied in place, cycle by cycle: no second table of a million rows to allocate.
  std::vector<bool> placed(rows_.size(), false);
  for (std::size_t start = 0; start < rows_.size(); ++start) {
    if (placed[start]) continue;
    KeywordRow held = std::move(rows_[start]);
    std::size_t to = start;
    while (true) {
      placed[to] = true;
      const auto from = static_cast<std::size_t>(order[to]);
      if (from == start) break;
      rows_[to] = std::move(rows_[from]);
      to = from;
    }
    rows_[to] = std::move(held);
  }
  serial_ordered_ =
      std::is_sorted(rows_.begin(), rows_.end(),
                     [](const KeywordRow& a, const KeywordRow& b) { return a.serial < b.serial; });
  index_by_serial_.clear();
}

std::int32_t KeywordTable::index_of_serial(std::int32_t serial) const {
  if (serial <= 0) return -1;
  if (serial_ordered_) {
    // Deleting leaves gaps but keeps the order, so a binary search finds the serial.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), serial,
                               [](const KeywordRow& r, std::int32_t s) { return r.serial < s; });
    return it != rows_.end() && it->serial == serial ? static_cast<std::int32_t>(it - rows_.begin())
                                                     : -1;
  }
  if (index_by_serial_.empty()) {
    index_by_serial_.assign(static_cast<std::size_t>(rowserial) + 1, -1);
    for (std::int32_t i = 0; i < row_count(); ++i) {
      index_by_serial_[static_cast<std::size_t>(row(i).serial)] = i;
    }
  }
  return static_cast<std::size_t>(serial) < index_by_serial_.size()
             ? index_by_serial_[static_cast<std::size_t>(serial)]
             : -1;
}

}  // namespace vantorel
