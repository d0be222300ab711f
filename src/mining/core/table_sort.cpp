#include "mining/core/table_sort.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <span>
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
// has the same digit skipped), for keys too wide to share a word with their row's index.
std::vector<std::int32_t> radix_order(std::vector<std::pair<std::uint64_t, std::int32_t>>& keyed) {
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

// Stable counting sort of words by the `bits` bits above `shift`, through `buffer` (of the same
// size): the words end up in `words` again.
void counting_pass(std::uint64_t* words, std::uint64_t* buffer, std::size_t n, int shift, int bits,
                   std::vector<std::uint32_t>& start) {
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  start.assign(std::size_t{1} << bits, 0);
  for (std::size_t k = 0; k < n; ++k) ++start[(words[k] >> shift) & mask];
  if (std::find(start.begin(), start.end(), n) != start.end()) return;  // one digit for all
  std::uint32_t sum = 0;
  for (std::uint32_t& b : start) sum += std::exchange(b, sum);
  for (std::size_t k = 0; k < n; ++k) buffer[start[(words[k] >> shift) & mask]++] = words[k];
  std::copy(buffer, buffer + n, words);
}

// Keys of `key_bits` bits with their row's index in the low `index_bits` of one word, sorted by
// a stable radix sort over the key bits alone (the words start in row order, so equal keys keep
// it). The top digit first splits the words into buckets of a few thousand words each, then
// each bucket is sorted by the rest of its bits while it sits in the cache: one pass over the
// whole table's words, not one a digit. The result is the rows' order, in `order`.
void packed_radix_order(std::span<std::uint64_t> words, int key_bits, int index_bits,
                        std::span<std::int32_t> order) {
  constexpr int kTopDigit = 11;  // buckets the scatter can write to at once without stalling
  constexpr int kDigit = 8;      // digits within a bucket
  const std::size_t n = words.size();
  std::vector<std::uint64_t> buffer(n);
  std::uint64_t* sorted = words.data();
  if (key_bits > 0) {
    const int top_bits = std::min(kTopDigit, key_bits);
    const int low_bits = key_bits - top_bits;
    const int top_shift = index_bits + low_bits;
    const std::uint64_t mask = (std::uint64_t{1} << top_bits) - 1;
    std::vector<std::uint32_t> bucket(std::size_t{1} << top_bits, 0);
    for (const std::uint64_t w : words) ++bucket[(w >> top_shift) & mask];
    std::vector<std::uint32_t> ends(bucket.size());
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < bucket.size(); ++b) {
      sum += std::exchange(bucket[b], sum);
      ends[b] = sum;
    }
    for (const std::uint64_t w : words) buffer[bucket[(w >> top_shift) & mask]++] = w;
    sorted = buffer.data();
    if (low_bits > 0) {
      const int passes = (low_bits + kDigit - 1) / kDigit;
      const int digit = (low_bits + passes - 1) / passes;
      std::vector<std::uint32_t> start;
      std::uint32_t from = 0;
      for (const std::uint32_t to : ends) {
        for (int p = 0; p < passes && to - from > 1; ++p) {
          const int bits = std::min(digit, low_bits - p * digit);
          counting_pass(sorted + from, words.data() + from, to - from, index_bits + p * digit, bits,
                        start);
        }
        from = to;
      }
    }
  }
  const std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
  for (std::size_t k = 0; k < n; ++k) order[k] = static_cast<std::int32_t>(sorted[k] & index_mask);
}

// Puts the table in the order of its integer keys (row order among equal keys), ascending or
// descending.
void order_by_integers(KeywordTable& table, std::span<std::uint64_t> keys, std::uint64_t largest,
                       bool ascending) {
  // Descending is ascending over the distance from the largest key, which keeps the keys as
  // narrow as they were.
  if (!ascending) {
    for (std::uint64_t& k : keys) k = largest - k;
  }
  const int key_bits = std::bit_width(largest);
  const int index_bits = std::max(1, static_cast<int>(std::bit_width(keys.size())));
  if (key_bits + index_bits <= 64) {
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = keys[i] << index_bits | i;
    std::vector<std::int32_t> order(keys.size());
    packed_radix_order(keys, key_bits, index_bits, order);
    table.reorder(order);
    return;
  }
  std::vector<std::pair<std::uint64_t, std::int32_t>> keyed(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) keyed[i] = {keys[i], static_cast<std::int32_t>(i)};
  table.reorder(radix_order(keyed));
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
  // Serials, and counts when all are numbers, are fields of the rows: sorted where they are.
  if ((params.column == 0 || params.column == 2) &&
      table.sort_by_number(params.column, ascending)) {
    return true;
  }
  const auto rows = static_cast<std::size_t>(table.row_count());
  if (column >= 3 && static_cast<std::size_t>(column) < kColumnCount) {
    const ColumnField field = kTableColumns[static_cast<std::size_t>(column)].shown;
    std::vector<std::uint64_t> keys(rows);
    std::uint64_t largest = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      keys[i] = origin_key(table.origin(static_cast<std::int32_t>(i)), field);
      largest = std::max(largest, keys[i]);
    }
    order_by_integers(table, keys, largest, params.ascending);
    return true;
  }
  // Each value is read once. Digit strings of up to 19 digits are read exactly as 64-bit
  // integers, which order them as their extended-precision values do, only faster; longer
  // ones fall back to long double. Counts the table keeps as numbers need no reading at all.
  std::vector<std::uint64_t> exact(rows);
  std::uint64_t largest = 0;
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
    exact[i] = key;
    largest = std::max(largest, key);
  }
  if (all_exact) {
    order_by_integers(table, exact, largest, params.ascending);
    return true;
  }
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
