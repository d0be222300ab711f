#include "mining/core/table_sort.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mining/core/table_columns.h"

namespace vantorel {
namespace {

// The number the digits of the value spell; false when it holds none.
bool column_number(const KeywordRow& row, std::int32_t column, long double& number) {
  if (column == 0) {
    number = row.serial;
    return true;
  }
  const std::string digits = getdigits(column == 1 ? row.keyword : row.count);
  if (digits.empty()) return false;
  number = std::strtold(digits.c_str(), nullptr);
  return true;
}

}  // namespace

std::string getdigits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

int cmpsign(long double x) {
  if (x < 0) return -1;
  return x == 0 ? 0 : 1;
}

int comparerows(const KeywordRow& a, const KeywordRow& b, const SortParams& params) {
  long double x = 0;
  long double y = 0;
  column_number(a, params.column, x);
  column_number(b, params.column, y);
  return cmpsign(x - y);
}

namespace {

// Sorts (key, index) pairs ascending or descending; ties keep their index order, so the sort
// is stable without the buffer a stable sort needs.
template <typename Key>
std::vector<std::int32_t> sorted_order(std::vector<std::pair<Key, std::int32_t>>& keyed,
                                       bool ascending) {
  std::sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    if (a.first != b.first) return ascending ? a.first < b.first : b.first < a.first;
    return a.second < b.second;
  });
  std::vector<std::int32_t> order(keyed.size());
  for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
  return order;
}

// The same for 64-bit keys by a stable radix sort (16 bits a pass, passes in which every key
// has the same digit skipped): counts and serials take two passes, not n log n comparisons.
std::vector<std::int32_t> radix_order(std::vector<std::pair<std::uint64_t, std::int32_t>>& keyed,
                                      bool ascending) {
  if (!ascending) {
    for (auto& k : keyed) k.first = ~k.first;
  }
  constexpr int kBits = 16;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<std::pair<std::uint64_t, std::int32_t>> buffer(keyed.size());
  std::vector<std::size_t> start(kBuckets);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(start.begin(), start.end(), 0);
    for (const auto& k : keyed) ++start[(k.first >> shift) & (kBuckets - 1)];
    if (std::find(start.begin(), start.end(), keyed.size()) != start.end()) continue;
    std::size_t sum = 0;
    for (std::size_t& b : start) sum += std::exchange(b, sum);
    for (const auto& k : keyed) buffer[start[(k.first >> shift) & (kBuckets - 1)]++] = k;
    keyed.swap(buffer);
  }
  std::vector<std::int32_t> order(keyed.size());
  for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].second;
  return order;
}

// The value's digits read as a 64-bit integer; false when it holds none or more than 19
// significant ones (`exact` says which).
bool read_digits(std::string_view text, std::uint64_t& number, bool& exact) {
  bool any = false;
  int significant = 0;
  number = 0;
  exact = true;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    any = true;
    if (number == 0 && c == '0') continue;
    if (++significant > 19) exact = false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return any && exact;
}

// A row's place by one of the origin columns, as a key ascending in the order above.
std::uint64_t origin_key(const RowOrigin& origin, ColumnField field) {
  if (origin.source == RowSource::unknown) return 0;
  switch (field) {
    case ColumnField::source:
      return static_cast<std::uint64_t>(origin.source);
    case ColumnField::depth:
      return static_cast<std::uint64_t>(std::max(origin.depth, 0));
    default:
      break;
  }
  if (origin.parent == 0) return 1;
  if (origin.parent < 0) {
    return std::uint64_t{2} << 32 |
           static_cast<std::uint64_t>(-static_cast<std::int64_t>(origin.parent));
  }
  return std::uint64_t{3} << 32 | static_cast<std::uint64_t>(origin.parent);
}

}  // namespace

bool sortlist(KeywordTable& table, std::int32_t column, std::uint8_t mode, bool ascending) {
  const SortParams params{column, mode, ascending};
  const auto rows = static_cast<std::size_t>(table.row_count());
  if (column >= 3 && static_cast<std::size_t>(column) < kColumnCount) {
    const ColumnField field = kTableColumns[static_cast<std::size_t>(column)].shown;
    std::vector<std::pair<std::uint64_t, std::int32_t>> keyed(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      const auto index = static_cast<std::int32_t>(i);
      keyed[i] = {origin_key(table.origin(index), field), index};
    }
    table.reorder(radix_order(keyed, params.ascending));
    return true;
  }
  // Each value is read once. Digit strings of up to 19 digits are read exactly as 64-bit
  // integers, which order them as their extended-precision values do, only faster; longer
  // ones fall back to long double. Counts the table keeps as numbers need no reading at all.
  std::vector<std::pair<std::uint64_t, std::int32_t>> exact(rows);
  bool all_exact = true;
  for (std::size_t i = 0; i < rows && all_exact; ++i) {
    const auto index = static_cast<std::int32_t>(i);
    std::uint64_t key = 0;
    if (params.column == 0) {
      key = static_cast<std::uint64_t>(table.serial(index));
    } else {
      const CountCell cell = params.column == 2 ? table.count_cell(index) : CountCell{false, 0, {}};
      if (cell.is_number) {
        key = cell.number;
      } else if (!read_digits(params.column == 1 ? table.keyword_view(index) : cell.text, key,
                              all_exact)) {
        if (all_exact) return false;  // no digit at all
        break;
      }
    }
    exact[i] = {key, index};
  }
  if (all_exact) {
    table.reorder(radix_order(exact, params.ascending));
    return true;
  }
  exact = {};
  std::vector<std::pair<long double, std::int32_t>> wide(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    wide[i].second = static_cast<std::int32_t>(i);
    if (!column_number(table.row(static_cast<std::int32_t>(i)), params.column, wide[i].first)) {
      return false;
    }
  }
  table.reorder(sorted_order(wide, params.ascending));
  return true;
}

}  // namespace vantorel
