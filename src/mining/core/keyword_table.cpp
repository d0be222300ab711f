#include "mining/core/keyword_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

#include "mining/core/suffix_table.h"

namespace vantorel {

namespace {

constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kMaxBlockBytes = 1u << 20;

}  // namespace

std::uint64_t KeywordTable::store_text(std::string_view text) {
  const std::size_t need = sizeof(std::uint32_t) + text.size();
  if (blocks_.empty() || block_used_ + need > block_size_) {
    // Each block twice the last, up to kMaxBlockBytes; a longer text gets a block of its own.
    block_size_ = std::max({need, kFirstBlockBytes, std::min(block_size_ * 2, kMaxBlockBytes)});
    // Growing blocks_ moves the pointers but not the bytes they own, so views handed out by
    // text_at survive later additions.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size_));
    block_used_ = 0;
  }
  char* at = blocks_.back().get() + block_used_;
  const auto len = static_cast<std::uint32_t>(text.size());
  // Entries are packed without padding, so the length may be unaligned and is copied in and out
  // with memcpy.
  std::memcpy(at, &len, sizeof len);
  std::memcpy(at + sizeof len, text.data(), text.size());
  const std::uint64_t ref = (static_cast<std::uint64_t>(blocks_.size() - 1) << 32) | block_used_;
  block_used_ += need;
  return ref;
}

std::string_view KeywordTable::text_at(std::uint64_t ref) const {
  const char* at = blocks_[ref >> 32].get() + (ref & 0xFFFFFFFFu);
  std::uint32_t len;
  std::memcpy(&len, at, sizeof len);
  return {at + sizeof len, len};
}

// "2147483647" is stored as a number; "2147483648" would set the top bit and becomes text. "007"
// and an empty count also become text, so that count() returns them unchanged. from_chars stops
// quietly at the first non-digit, hence the separate digit check that turns "12a" away.
std::uint32_t KeywordTable::pack_count(std::string_view count) {
  std::uint32_t number = 0;
  const char* end = count.data() + count.size();
  if (!count.empty() && count.size() <= 10 && (count[0] != '0' || count.size() == 1) &&
      std::from_chars(count.data(), end, number).ec == std::errc() &&
      std::find_if_not(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }) ==
          count.end() &&
      number < kOdd) {
    return number;
  }
  // A count replaced later leaves its old text here until remove_all_rows.
  odd_counts_.push_back(store_text(count));
  return kOdd | static_cast<std::uint32_t>(odd_counts_.size() - 1);
}

CountCell KeywordTable::count_cell(std::int32_t i) const {
  const std::uint32_t c = packed(i).count;
  if (c < kOdd) return {true, c, {}};
  return {false, 0, text_at(odd_counts_[c & ~kOdd])};
}

std::string_view KeywordTable::keyword_text(std::uint32_t k) const {
  return k < kOdd ? seen_.text(k) : text_at(odd_keywords_[k & ~kOdd]);
}

std::string_view KeywordTable::keyword_view(std::int32_t i) const {
  const std::uint32_t k = packed(i).keyword;
  return k < kOdd ? seen_.text(k) : text_at(odd_keywords_[k & ~kOdd]);
}

KeywordTable::Cells KeywordTable::odd_cells(const PackedRow& row) const {
  Cells cells{
      row.keyword < kOdd ? seen_.text(row.keyword) : text_at(odd_keywords_[row.keyword & ~kOdd]),
      {true, row.count, {}}};
  if (row.count >= kOdd) cells.count = {false, 0, text_at(odd_counts_[row.count & ~kOdd])};
  return cells;
}

std::string KeywordTable::count(std::int32_t i) const {
  const CountCell c = count_cell(i);
  return c.is_number ? std::to_string(c.number) : std::string(c.text);
}

KeywordRow KeywordTable::row(std::int32_t i) const {
  return {keyword_view(i), count(i), serial(i)};
}

void KeywordTable::remove_all_rows() {
  rows_.clear();
  rows_.shrink_to_fit();
  deleted_.clear();
  deleted_.shrink_to_fit();
  blocks_.clear();
  blocks_.shrink_to_fit();
  block_size_ = 0;
  block_used_ = 0;
  odd_counts_.clear();
  odd_counts_.shrink_to_fit();
  odd_keywords_.clear();
  odd_keywords_.shrink_to_fit();
  origins_.clear();
  origins_.shrink_to_fit();
  parent_serial_ = 0;
  serial_ordered_ = true;
  index_by_serial_.clear();
}

void KeywordTable::set_count(std::int32_t i, std::string count) {
  rows_[static_cast<std::size_t>(i)].count = pack_count(count);
}

void KeywordTable::add_row(std::string_view keyword, const RowOrigin& origin) {
  append(keyword, seen_.add(keyword), origin);
}

bool KeywordTable::add_new_row(std::string_view keyword, const RowOrigin& origin) {
  // One look in the seen set for both: a keyword seen before is not added.
  const SeenSet::Added seen = seen_.add(keyword);
  if (!seen.added) return false;
  append(keyword, seen, origin);
  return true;
}

void KeywordTable::append(std::string_view keyword, const SeenSet::Added& seen,
                          const RowOrigin& origin) {
  // The rows of one answer share their parent: it is looked up once.
  if (origin.parent > 0 && origin.parent != parent_serial_) {
    const std::int32_t at = index_of_serial(origin.parent);
    parent_serial_ = origin.parent;
    parent_keyword_ = at >= 0 ? packed(at).keyword : kNoParent;
  }
  const std::uint32_t parent_keyword = origin.parent > 0 ? parent_keyword_ : kNoParent;
  // The seen set keeps the keyword's text; the row keeps its own copy only when the set holds
  // it in other letter case.
  std::uint32_t ref = seen.offset;
  if (ref >= kOdd || (!seen.added && seen_.text(ref) != keyword)) {
    odd_keywords_.push_back(store_text(keyword));
    ref = kOdd | static_cast<std::uint32_t>(odd_keywords_.size() - 1);
  }
  ++rowserial;
  rows_.push_back(PackedRow{ref, 0, rowserial});
  // Serials start at 1 after a new Start; a table filled past a gap keeps unknown origins.
  const auto at = static_cast<std::size_t>(rowserial - 1);
  if (origins_.size() < at) origins_.resize(at, PackedOrigin{kNoParent, 0, 0, 0});
  if (origins_.size() == at) {
    const auto depth = static_cast<std::uint32_t>(std::clamp(origin.depth, 0, kMaxDepth));
    origins_.push_back(PackedOrigin{parent_keyword, origin.parent, depth,
                                    static_cast<std::uint32_t>(origin.source)});
  }
  if (!index_by_serial_.empty()) {
    index_by_serial_.resize(static_cast<std::size_t>(rowserial) + 1, -1);
    index_by_serial_.back() = row_count() - 1;
  }
}

RowOrigin KeywordTable::origin(std::int32_t i) const {
  const auto at = static_cast<std::size_t>(packed(i).serial - 1);
  if (at >= origins_.size()) return {};
  const PackedOrigin& o = origins_[at];
  return RowOrigin{static_cast<RowSource>(o.source), o.parent, static_cast<std::int32_t>(o.depth)};
}

std::string KeywordTable::parent_keyword(std::int32_t i) const {
  const auto at = static_cast<std::size_t>(packed(i).serial - 1);
  if (at >= origins_.size() || origins_[at].source == 0) return {};
  const PackedOrigin& o = origins_[at];
  if (o.parent == 0) return origin_seed;
  if (o.parent < 0) {
    const auto index = static_cast<std::size_t>(-static_cast<std::int64_t>(o.parent));
    if (index >= kSuffixCount) return {};
    return origin_seed + " " + std::string(suffix_table()[index]);
  }
  if (o.parent_keyword == kNoParent) return {};
  return std::string(keyword_text(o.parent_keyword));
}

void KeywordTable::delete_row(std::int32_t i) {
  deleted_.emplace_back(packed(i).serial, packed(i).keyword);
  rows_.erase(rows_.begin() + i);
  index_by_serial_.clear();
}

std::vector<KeywordTable::DeletedRow> KeywordTable::deleted_rows() const {
  std::vector<DeletedRow> rows;
  rows.reserve(deleted_.size());
  for (const auto& [serial, keyword] : deleted_) rows.push_back({serial, keyword_text(keyword)});
  return rows;
}

void KeywordTable::reorder(const std::vector<std::int32_t>& order) {
  // Each row is read once from its old place and written once to its new one. The reads jump
  // about the table: each row is asked of memory some rows ahead of its turn, so the loads
  // overlap instead of waiting one by one.
  constexpr std::size_t kAhead = 16;
  const std::size_t n = order.size();
  std::deque<PackedRow> sorted(n);
  auto to = sorted.begin();
  for (std::size_t k = 0; k < n; ++k, ++to) {
    if (k + kAhead < n) __builtin_prefetch(&rows_[static_cast<std::size_t>(order[k + kAhead])]);
    *to = rows_[static_cast<std::size_t>(order[k])];
  }
  rows_.swap(sorted);
  serial_ordered_ =
      std::is_sorted(rows_.begin(), rows_.end(),
                     [](const PackedRow& a, const PackedRow& b) { return a.serial < b.serial; });
  index_by_serial_.clear();
}

bool KeywordTable::sort_by_number(std::int32_t column, bool ascending) {
  const bool by_serial = column == 0;
  const std::size_t n = rows_.size();
  std::uint32_t largest = 0;
  for (const PackedRow& r : rows_) {
    const std::uint32_t key = by_serial ? static_cast<std::uint32_t>(r.serial) : r.count;
    if (key >= kOdd) return false;
    largest = std::max(largest, key);
  }
  // Descending is ascending over the distance from the largest key, which keeps the keys as
  // narrow as they were.
  const auto key_of = [&](const PackedRow& r) {
    const std::uint32_t key = by_serial ? static_cast<std::uint32_t>(r.serial) : r.count;
    return ascending ? key : largest - key;
  };
  // A stable radix sort: the top digit splits the rows into buckets of a few thousand rows
  // (a digit narrow enough that the scatter's writes do not stall), then each bucket is sorted
  // by the rest of its bits while it sits in the cache, and goes back into the table.
  constexpr int kTopDigit = 11;
  constexpr int kDigit = 8;
  const int key_bits = std::bit_width(largest);
  if (key_bits == 0 || n < 2) return true;
  const int top_bits = std::min(kTopDigit, key_bits);
  const int low_bits = key_bits - top_bits;
  const std::uint32_t top_mask = (1u << top_bits) - 1;
  std::vector<std::uint32_t> start(std::size_t{1} << top_bits, 0);
  for (const PackedRow& r : rows_) ++start[key_of(r) >> low_bits & top_mask];
  std::vector<std::uint32_t> ends(start.size());
  std::uint32_t sum = 0;
  for (std::size_t b = 0; b < start.size(); ++b) {
    sum += std::exchange(start[b], sum);
    ends[b] = sum;
  }
  // The sorted rows go to a second deque, which the table then keeps: the old one's blocks,
  // which lie below the new ones in the heap, stay with the allocator for the next sort (or
  // the next rows) instead of going back to the system and coming again as fresh pages, whose
  // first touch costs more than the sort.
  std::deque<PackedRow> scattered(n);
  for (const PackedRow& r : rows_) scattered[start[key_of(r) >> low_bits & top_mask]++] = r;
  const int passes = low_bits == 0 ? 0 : (low_bits + kDigit - 1) / kDigit;
  const int digit = passes == 0 ? 0 : (low_bits + passes - 1) / passes;
  std::vector<PackedRow> bucket, other;
  std::vector<std::uint32_t> count;
  std::uint32_t from = 0;
  for (const std::uint32_t to : ends) {
    const std::size_t m = to - from;
    bucket.assign(scattered.begin() + from, scattered.begin() + to);
    other.resize(m);
    for (int p = 0; p < passes && m > 1; ++p) {
      const int shift = p * digit;
      const int bits = std::min(digit, low_bits - shift);
      const std::uint32_t mask = (1u << bits) - 1;
      count.assign(std::size_t{1} << bits, 0);
      for (const PackedRow& r : bucket) ++count[key_of(r) >> shift & mask];
      if (std::find(count.begin(), count.end(), m) != count.end()) continue;  // one digit for all
      std::uint32_t at = 0;
      for (std::uint32_t& c : count) at += std::exchange(c, at);
      for (const PackedRow& r : bucket) other[count[key_of(r) >> shift & mask]++] = r;
      bucket.swap(other);
    }
    std::copy(bucket.begin(), bucket.end(), scattered.begin() + from);
    from = to;
  }
  rows_.swap(scattered);
  serial_ordered_ =
      std::is_sorted(rows_.begin(), rows_.end(),
                     [](const PackedRow& a, const PackedRow& b) { return a.serial < b.serial; });
  index_by_serial_.clear();
  return true;
}

std::int32_t KeywordTable::index_of_serial(std::int32_t serial) const {
  if (serial <= 0) return -1;
  if (serial_ordered_) {
    // Deleting leaves gaps but keeps the order, so a binary search finds the serial.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), serial,
                               [](const PackedRow& r, std::int32_t s) { return r.serial < s; });
    return it != rows_.end() && it->serial == serial ? static_cast<std::int32_t>(it - rows_.begin())
                                                     : -1;
  }
  if (index_by_serial_.empty()) {
    // Indexed directly by serial, with -1 left in the slots of deleted rows.
    index_by_serial_.assign(static_cast<std::size_t>(rowserial) + 1, -1);
    for (std::int32_t i = 0; i < row_count(); ++i) {
      index_by_serial_[static_cast<std::size_t>(packed(i).serial)] = i;
    }
  }
  return static_cast<std::size_t>(serial) < index_by_serial_.size()
             ? index_by_serial_[static_cast<std::size_t>(serial)]
             : -1;
}

}  // namespace vantorel
