#include "mining/core/table_sort.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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

}  // namespace

bool sortlist(KeywordTable& table, std::int32_t column, std::uint8_t mode, bool ascending) {
  const SortParams params{column, mode, ascending};
  const auto rows = static_cast<std::size_t>(table.row_count());
  // Each value is read once. Digit strings of up to 19 digits are read exactly as 64-bit
  // integers, which order them as their extended-precision values do, only faster; longer
  // ones fall back to long double.
  std::vector<std::pair<std::uint64_t, std::int32_t>> exact(rows);
  bool all_exact = true;
  for (std::size_t i = 0; i < rows && all_exact; ++i) {
    const KeywordRow& row = table.row(static_cast<std::int32_t>(i));
    if (params.column == 0) {
      exact[i] = {static_cast<std::uint64_t>(row.serial), static_cast<std::int32_t>(i)};
      continue;
    }
    const std::string digits = getdigits(params.column == 1 ? row.keyword : row.count);
    if (digits.empty()) return false;
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    if (digits.size() - first > 19) {
      all_exact = false;
      break;
    }
    exact[i] = {std::strtoull(digits.c_str(), nullptr, 10), static_cast<std::int32_t>(i)};
  }
  if (all_exact) {
    table.reorder(sorted_order(exact, params.ascending));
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
