/*
 * Joins the rows of several read tables in a single pass: a hash map from folded keyword to row
 * index decides whether a row is appended or only offers its count to the row already there. The
 * table and the origins vector grow together, one entry each per new keyword, so a row's place
 * finds its origin. Counts are compared as texts of digits, so no integer type limits their
 * length.
 */
#include "export/core/table_merge.h"

#include <algorithm>
#include <unordered_map>

#include "mining/core/seen_set.h"

namespace vantorel {
namespace {

// 0 for nothing and "0", 1 for a text that is no whole number, 2 for a whole number above 0.
int count_rank(std::string_view count) {
  if (count.empty() || count == "0") return 0;
  const bool digits =
      std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return 1;
  return count.find_first_not_of('0') == std::string_view::npos ? 0 : 2;
}

std::string_view without_leading_zeros(std::string_view digits) {
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

}  // namespace

bool larger_count(std::string_view a, std::string_view b) {
  const int ra = count_rank(a);
  const int rb = count_rank(b);
  if (ra != rb) return ra > rb;
  if (ra != 2) return false;
  a = without_leading_zeros(a);
  b = without_leading_zeros(b);
  // Without leading zeros the longer text is the larger number, and equal lengths compare digit by
  // digit: "0120" against "99" is three digits against two, so larger.
  return a.size() != b.size() ? a.size() > b.size() : a > b;
}

OriginCells MergedTable::at(const KeywordTable& table, std::int32_t i) const {
  // Rows stay in the order they were added; a row's serial is its place.
  const Origin& origin = origins_[static_cast<std::size_t>(table.serial(i) - 1)];
  return {source_text(origin.source), origin.parent, origin.depth};
}

MergedTable merge_tables(std::span<const TableFile> tables) {
  MergedTable merged;
  std::unordered_map<std::string, std::int32_t> row_of;  // folded keyword to row
  for (const TableFile& file : tables) {
    merged.has_origin_ = merged.has_origin_ || file.has_origin;
    for (const TableFileRow& row : file.rows) {
      // The row count is read before the row is added, so a new keyword maps to the index its row
      // is about to get.
      const auto [place, added] =
          row_of.try_emplace(fold_keyword(row.keyword), merged.table_.row_count());
      if (added) {
        merged.table_.add_row(row.keyword);
        merged.table_.set_count(place->second, row.count);
        merged.origins_.push_back({row.source, row.parent, row.depth});
      } else if (larger_count(row.count, merged.table_.count(place->second))) {
        merged.table_.set_count(place->second, row.count);
      }
    }
  }
  return merged;
}

}  // namespace vantorel
