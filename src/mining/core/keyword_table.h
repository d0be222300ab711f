// The keyword table: the result of a crawl and its work list. Rows of serial, keyword and
// result count (all GBK text), the seen-keyword set, the serial counter `rowserial` and the
// completion flag `querydone`. Lives on the GUI thread; no locks. Its columns, and a row's text,
// are described in table_columns.h.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mining/core/row_origin.h"
#include "mining/core/seen_set.h"

namespace vantorel {

// One row as a value; the table itself keeps its rows packed (see below). The keyword is a
// view into the table, valid until the table changes.
struct KeywordRow {
  std::string_view keyword;
  std::string count;
  std::int32_t serial = 0;
};

// A row's result count as the table keeps it: a number when its text is a plain decimal that
// fits 31 bits (digits only, no leading zero but for "0" itself), otherwise the text.
struct CountCell {
  bool is_number = true;
  std::uint32_t number = 0;
  std::string_view text;  // when not a number
};

class KeywordTable {
 public:
  std::int32_t row_count() const { return static_cast<std::int32_t>(rows_.size()); }
  KeywordRow row(std::int32_t i) const;
  std::string keyword(std::int32_t i) const { return std::string(keyword_view(i)); }
  std::string count(std::int32_t i) const;
  // The same without a copy, for code that walks many rows (the list, export, sort).
  std::string_view keyword_view(std::int32_t i) const;
  CountCell count_cell(std::int32_t i) const;
  // Both at once, for a walk over every row (the export): one look at the row for the two.
  struct Cells {
    std::string_view keyword;
    CountCell count;
  };
  Cells cells(std::int32_t i) const {
    const PackedRow& row = packed(i);
    if (row.keyword < kOdd && row.count < kOdd)
      return {seen_.text(row.keyword), {true, row.count, {}}};
    return odd_cells(row);
  }
  // Starts loading row i's keyword into the cache (when the seen set holds it, as for nearly
  // every row). After a sort the rows' keywords lie scattered over the arena, so a walk over
  // many rows asks for the keyword a few rows ahead of the one it reads, and the loads overlap
  // instead of waiting on memory one by one. `i` must be a row.
  void prefetch_keyword(std::int32_t i) const {
    const std::uint32_t k = packed(i).keyword;
    if (k < kOdd) seen_.prefetch(k);
  }
  std::int32_t serial(std::int32_t i) const { return packed(i).serial; }

  // Empties the rows; `rowserial`, `querydone` and the seen set stay as they are.
  void remove_all_rows();
  void set_count(std::int32_t i, std::string count);
  bool is_seen(std::string_view keyword) const { return seen_.contains(keyword); }
  // Appends a row with the next serial and the count "0", and marks its keyword as seen.
  void add_row(std::string_view keyword, const RowOrigin& origin = {});
  // The same for a keyword not seen before; false (and no row) for one seen.
  bool add_new_row(std::string_view keyword, const RowOrigin& origin = {});
  // Where row i came from, and the text of the keyword whose answer brought it (the seed, an
  // expansion query or another row's keyword, gone or not); empty when unknown.
  RowOrigin origin(std::int32_t i) const;
  std::string parent_keyword(std::int32_t i) const;
  void delete_row(std::int32_t i);
  // The serial and keyword of each row deleted since the rows were last emptied, in the order
  // of their deletion: the seen set still counts them, and a table written out again says so.
  struct DeletedRow {
    std::int32_t serial;
    std::string_view keyword;
  };
  std::vector<DeletedRow> deleted_rows() const;
  // Puts the rows in a new order: row k of the result is the former row order[k]. `order`
  // must hold every index exactly once.
  void reorder(const std::vector<std::int32_t>& order);
  // Sorts the rows by their serial (column 0) or by their count (column 2) when every count
  // is a number, ascending or descending, equal ones in the order they stood: moves the rows
  // themselves, with no order to follow after. False, and nothing moved, when a count is no
  // number: the caller sorts by the counts' texts then.
  bool sort_by_number(std::int32_t column, bool ascending);

  // The index of the row with this serial in the current order, or -1 when it is gone.
  std::int32_t index_of_serial(std::int32_t serial) const;

  std::int32_t rowserial = 0;
  std::int32_t querydone = 0;
  // The crawl's seed (GBK): the parent of its rows of depth 1.
  std::string origin_seed;

 private:
  // 12 bytes a row: the keyword (its place in the seen set's arena, or with the top bit set
  // an index into odd_keywords_), the count (a number, or with the top bit set an index into
  // odd_counts_), the serial.
  struct PackedRow {
    std::uint32_t keyword;
    std::uint32_t count;
    std::int32_t serial;
  };
  static constexpr std::uint32_t kOdd = 0x80000000u;
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

  const PackedRow& packed(std::int32_t i) const { return rows_[static_cast<std::size_t>(i)]; }
  // Text stored once and never moved, for what the seen set does not hold: blocks of growing
  // size, each entry a 4-byte length and the bytes; a reference is block number << 32 |
  // position.
  std::uint64_t store_text(std::string_view text);
  std::string_view text_at(std::uint64_t ref) const;
  // A row's keyword by its packed reference.
  std::string_view keyword_text(std::uint32_t k) const;
  // cells() of a row whose keyword or count is kept apart.
  Cells odd_cells(const PackedRow& row) const;
  std::uint32_t pack_count(std::string_view count);
  void append(std::string_view keyword, const SeenSet::Added& seen, const RowOrigin& origin);

  // A deque: appending never moves the rows already there, so a table passing a million
  // rows does not stall on one big reallocation.
  std::deque<PackedRow> rows_;
  // Rows deleted, as (serial, keyword reference): 8 bytes each.
  std::vector<std::pair<std::int32_t, std::uint32_t>> deleted_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 0;
  std::size_t block_used_ = 0;
  std::vector<std::uint64_t> odd_counts_;  // text references of counts that are no plain number
  // Text references of keywords the seen set holds otherwise (in other letter case, as the
  // first row that brought them) or beyond what a row's 31 bits reach.
  std::vector<std::uint64_t> odd_keywords_;
  SeenSet seen_;
  // Each row's origin by serial (serial 1 first), beside the rows so that they keep their
  // size; the parent's keyword as a row keeps it, so it is found when that row is gone.
  // 12 bytes: the parent keyword's reference, the parent (serial, 0 or minus a suffix index),
  // the depth (up to kMaxDepth) and the source.
  struct PackedOrigin {
    std::uint32_t parent_keyword;
    std::int32_t parent;
    std::uint32_t depth : 24;
    std::uint32_t source : 8;
  };
  static_assert(sizeof(PackedOrigin) == 12);
  static constexpr std::int32_t kMaxDepth = (1 << 24) - 1;
  std::deque<PackedOrigin> origins_;
  // The parent last looked up by add_row, by serial; a serial's keyword never changes.
  std::int32_t parent_serial_ = 0;
  std::uint32_t parent_keyword_ = kNoParent;
  // Rows stand in ascending serial order until a sort moves them; while they do, a serial is
  // found by binary search, afterwards through a serial-to-index map rebuilt when needed.
  bool serial_ordered_ = true;
  mutable std::vector<std::int32_t> index_by_serial_;
};

}  // namespace vantorel
