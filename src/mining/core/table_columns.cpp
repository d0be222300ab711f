/*
 * Turns the column list into text: source names, captions, single fields and comma-joined rows.
 * Header and row lines walk the same kDefaultColumns, so their fields line up. Captions and source
 * names are converted to GBK once, on first use, and kept in function statics, so the views and
 * references handed out stay valid after the call.
 */
#include "mining/core/table_columns.h"

#include <charconv>
#include <iterator>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

void append_value(std::string& out, const FieldValue& value) {
  if (!value.is_number) {
    out.append(value.text);
    return;
  }
  // Ten digits fit the largest 32-bit number, 4294967295; to_chars writes no terminator, so the
  // end pointer bounds the append.
  char digits[10];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value.number).ptr;
  out.append(digits, end);
}

}  // namespace

std::string_view source_name(RowSource source) {
  static const std::string related = gbk("相关搜索");
  static const std::string suggestion = gbk("下拉词");
  static const std::string expansion = gbk("后缀扩展");
  static const std::string other = gbk("其他");
  switch (source) {
    case RowSource::related:
      return related;
    case RowSource::suggestion:
      return suggestion;
    case RowSource::expansion:
      return expansion;
    case RowSource::other:
      return other;
    case RowSource::unknown:
      break;
  }
  return {};
}

std::string field_text(ColumnField field, const KeywordTable& table, std::int32_t i) {
  // field_value() gives an empty text for the parent, so the table is asked for it before the
  // general path.
  if (field == ColumnField::parent) return table.parent_keyword(i);
  std::string text;
  append_value(text, field_value(field, table, i, table.cells(i)));
  return text;
}

const std::string& column_header(const TableColumn& column) {
  static const auto headers = [] {
    std::array<std::string, std::size(kTableColumns)> texts;
    for (std::size_t c = 0; c < texts.size(); ++c) texts[c] = gbk(kTableColumns[c].caption);
    return texts;
  }();
  for (std::size_t c = 0; c < headers.size(); ++c) {
    // Matched by caption, not by address, because the entries of kDefaultColumns are copies.
    if (kTableColumns[c].caption == column.caption) return headers[c];
  }
  static const std::string none;
  return none;
}

const std::string& table_header_line() {
  static const std::string line = [] {
    std::string text;
    for (std::size_t c = 0; c < kDefaultColumns.size(); ++c) {
      if (c > 0) text.push_back(',');
      text.append(column_header(kDefaultColumns[c]));
    }
    return text;
  }();
  return line;
}

std::string table_row_text(const KeywordTable& table, std::int32_t i) {
  const KeywordTable::Cells cells = table.cells(i);
  std::string text;
  for (std::size_t c = 0; c < kDefaultColumns.size(); ++c) {
    if (c > 0) text.push_back(',');
    // Row 0 with keyword abc and count 12 gives "1,abc,12": the first column writes the position,
    // i + 1, not the serial.
    append_value(text, field_value(kDefaultColumns[c].written, table, i, cells));
  }
  return text;
}

}  // namespace vantorel
