// The keyword table's columns, listed once. The list view's captions and cells, the export's
// header line and row lines, and the forum share's rows are all made from this list, so a row
// reads the same wherever it is shown or written.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mining/core/keyword_table.h"

namespace vantorel {

// What a column holds for a row.
enum class ColumnField : std::uint8_t {
  serial,    // the row's serial number, which stays with the row through sorts and deletions
  position,  // the row's place in the table's current order, from 1
  keyword,   // the keyword as stored
  count,     // the result count as stored
  // Where the row came from (row_origin.h): its source, the keyword whose answer brought it,
  // how far from the seed it stands. Empty for a row whose origin is unknown.
  source,
  parent,
  depth,
};

struct TableColumn {
  std::string_view caption;                    // as the source writes it (UTF-8)
  ColumnField shown = ColumnField::keyword;    // what the list view shows in it
  ColumnField written = ColumnField::keyword;  // what a row's text and the export write in it
  bool by_default = true;                      // shown and written unless the user asks for it
};

// Every column, in order. A column is one entry here; one that is not shown by default is
// appended with `by_default = false`, and the view, the export and the share stay as they are.
inline constexpr TableColumn kTableColumns[] = {
    // The list shows the serial; written rows are numbered by position, so that an export
    // after a sort or a deletion reads 1 to n.
    {"序号", ColumnField::serial, ColumnField::position},
    {"关键词", ColumnField::keyword, ColumnField::keyword},
    {"百度收录量", ColumnField::count, ColumnField::count},
    // A row's path, shown when the user asks for it.
    {"来源", ColumnField::source, ColumnField::source, false},
    {"上级关键词", ColumnField::parent, ColumnField::parent, false},
    {"层级", ColumnField::depth, ColumnField::depth, false},
};
inline constexpr std::size_t kColumnCount = std::size(kTableColumns);

// The columns shown and written by default, in their order.
inline constexpr std::size_t kDefaultColumnCount =
    static_cast<std::size_t>(std::ranges::count_if(kTableColumns, &TableColumn::by_default));
inline constexpr auto kDefaultColumns = [] {
  std::array<TableColumn, kDefaultColumnCount> columns{};
  std::size_t n = 0;
  for (const TableColumn& column : kTableColumns) {
    if (column.by_default) columns[n++] = column;
  }
  return columns;
}();

// The name of a row's source in GBK: "相关搜索", "下拉词", "后缀扩展", "其他"; empty when
// unknown.
std::string_view source_name(RowSource source);

// A row's field: a number, written in decimal, or a text (GBK).
struct FieldValue {
  bool is_number = true;
  std::uint32_t number = 0;
  std::string_view text;  // when not a number; a view into the table
};

// Row i's field, from the row's cells (table.cells(i)), read once for all its fields. The
// field known at compile time, for walks over many rows (the export), which then pay for no
// choice; or at run time.
template <ColumnField kField>
FieldValue field_value(const KeywordTable& table, std::int32_t i,
                       const KeywordTable::Cells& cells) {
  if constexpr (kField == ColumnField::serial) {
    return {true, static_cast<std::uint32_t>(table.serial(i)), {}};
  } else if constexpr (kField == ColumnField::position) {
    return {true, static_cast<std::uint32_t>(i) + 1, {}};
  } else if constexpr (kField == ColumnField::keyword) {
    return {false, 0, cells.keyword};
  } else if constexpr (kField == ColumnField::count) {
    return {cells.count.is_number, cells.count.number, cells.count.text};
  } else if constexpr (kField == ColumnField::source) {
    return {false, 0, source_name(table.origin(i).source)};
  } else if constexpr (kField == ColumnField::depth) {
    const std::int32_t depth = table.origin(i).depth;
    if (depth <= 0) return {false, 0, {}};
    return {true, static_cast<std::uint32_t>(depth), {}};
  } else {
    // The parent's text is made (the seed with a suffix, say), not stored: see field_text.
    static_assert(kField == ColumnField::parent);
    return {false, 0, {}};
  }
}

inline FieldValue field_value(ColumnField field, const KeywordTable& table, std::int32_t i,
                              const KeywordTable::Cells& cells) {
  switch (field) {
    case ColumnField::serial:
      return field_value<ColumnField::serial>(table, i, cells);
    case ColumnField::position:
      return field_value<ColumnField::position>(table, i, cells);
    case ColumnField::keyword:
      return field_value<ColumnField::keyword>(table, i, cells);
    case ColumnField::count:
      return field_value<ColumnField::count>(table, i, cells);
    case ColumnField::source:
      return field_value<ColumnField::source>(table, i, cells);
    case ColumnField::parent:
      return field_value<ColumnField::parent>(table, i, cells);
    case ColumnField::depth:
      return field_value<ColumnField::depth>(table, i, cells);
  }
  return {};
}

// Row i's field as text (GBK), every field the parent's included: for a few rows at a time
// (the list shows what fits), not for walks over the whole table.
std::string field_text(ColumnField field, const KeywordTable& table, std::int32_t i);

// The column's caption in GBK, the header text of exports.
const std::string& column_header(const TableColumn& column);

// The default columns' captions joined by "," in GBK: "序号,关键词,百度收录量".
const std::string& table_header_line();

// Row i as text: the default columns' written fields joined by ","; nothing quoted or escaped.
std::string table_row_text(const KeywordTable& table, std::int32_t i);

}  // namespace vantorel
