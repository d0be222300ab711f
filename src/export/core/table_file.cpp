/*
 * Reads an exported keyword table back from its bytes and finds out which export form it has.
 * read_table decides by content: the zip signature, the UTF-8 byte order mark, then the exact
 * header line; the file name matters only between two forms with the same header. The chosen
 * reader splits the bytes into fields and passes each row to add_row, which checks and stores it.
 * UTF-8 input is converted, so the rows' texts are GBK whatever the form. The first fault found
 * ends the reading with a TableReadError, and no partial table is returned.
 */
#include "export/core/table_file.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "app/core/atomic_file.h"
#include "export/core/export_rows.h"
#include "export/core/xlsx_reader.h"
#include "mining/core/table_columns.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void fail_at(std::size_t line, const std::string& what) {
  throw TableReadError("line " + std::to_string(line) + ": " + what);
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A depth as written: nothing when unknown, else a whole number from 1.
std::int32_t depth_of(std::string_view text, std::size_t line) {
  // 0 stands for an unknown depth, which the export writes as an empty field.
  if (text.empty()) return 0;
  std::int32_t depth = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), depth);
  // from_chars alone would take "-5" and would stop without an error after the 3 of "3x", so the
  // digits are checked apart. A number too large for the type is reported in ec.
  if (!all_digits(text) || ec != std::errc() || end != text.data() + text.size() || depth < 1) {
    fail_at(line, "the depth is no whole number from 1");
  }
  return depth;
}

RowSource source_of(std::string_view text, std::size_t line) {
  if (text.empty()) return RowSource::unknown;
  const RowSource source = source_named(text);
  // source_named answers unknown for a name it does not know; since an empty field was dealt with
  // above, unknown here means a bad name.
  if (source == RowSource::unknown) fail_at(line, "the source is none the export writes");
  return source;
}

// Fills a row from its fields in the order of the columns; checks what every form holds.
void add_row(TableFile& table, std::span<const ExportColumn> columns,
             std::vector<std::string>& fields, std::size_t line, const TableFileLimits& limits) {
  // Checked before the row is added, so exactly max_rows rows are accepted. Header lines never
  // come here and do not count.
  if (table.rows.size() >= limits.max_rows) fail_at(line, "more rows than the limit");
  TableFileRow row;
  // Stands when the columns include no count, as a workbook's header may leave it out.
  row.count = "0";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // `fields` must have an entry for each column; the callers see to that. Keyword, count and
    // parent are moved out of it, so it has to be filled anew for the next row.
    std::string& field = fields[c];
    switch (columns[c]) {
      case ExportColumn::position:
        // The number is only checked, neither stored nor compared: the rows keep the order they
        // have in the file.
        if (!all_digits(field)) fail_at(line, "the row number is no whole number");
        break;
      case ExportColumn::keyword:
        if (field.empty()) fail_at(line, "the row has no keyword");
        row.keyword = std::move(field);
        break;
      case ExportColumn::count:
        if (field.empty()) fail_at(line, "the row has no result count");
        row.count = std::move(field);
        break;
      case ExportColumn::source:
        row.source = source_of(field, line);
        break;
      case ExportColumn::parent:
        row.parent = std::move(field);
        break;
      case ExportColumn::depth:
        row.depth = depth_of(field, line);
        break;
    }
  }
  table.rows.push_back(std::move(row));
}

// Splits text into records of fields, quoted as the CSV forms quote (RFC 4180), a record
// ending at CR LF or LF.
class QuotedRecords {
 public:
  // Keeps a view of the text and a reference to the limits, so both must outlive the reader.
  QuotedRecords(std::string_view text, const TableFileLimits& limits)
      : text_(text), limits_(limits) {}
  // The next record's fields; false at the end.
  bool next(std::vector<std::string>& fields) {
    fields.clear();
    // A line end at the very end of the text starts no further record, but an empty line in the
    // middle is a record of one empty field.
    if (at_ >= text_.size()) return false;
    ++line_;
    std::string field;
    for (;;) {
      bool quoted = false;
      if (at_ < text_.size() && text_[at_] == '"') {
        quoted = true;
        ++at_;
        for (;;) {
          const std::size_t quote = text_.find('"', at_);
          if (quote == std::string_view::npos) fail_at(line_, "a quoted field is never closed");
          field.append(text_.substr(at_, quote - at_));
          line_ += static_cast<std::size_t>(
              std::count(text_.begin() + static_cast<std::ptrdiff_t>(at_),
                         text_.begin() + static_cast<std::ptrdiff_t>(quote), '\n'));
          at_ = quote + 1;
          // Two quotes in a row are one quote of the field, and the search goes on; any other
          // follower means the field is closed. For "a""b" the loop appends a, then a quote, then
          // b.
          if (at_ < text_.size() && text_[at_] == '"') {
            field.push_back('"');
            ++at_;
          } else {
            break;
          }
        }
      } else {
        // The bytes looked for are all below 0x40, where GBK trail bytes begin, so a match is
        // never half a character. With no match, min turns npos into the end of the text.
        const std::size_t end = std::min(text_.find_first_of(",\r\n\"", at_), text_.size());
        field.append(text_.substr(at_, end - at_));
        at_ = end;
        if (at_ < text_.size() && text_[at_] == '"') fail_at(line_, "a quote inside a field");
      }
      if (field.size() > limits_.max_field_bytes) fail_at(line_, "a field longer than the limit");
      fields.push_back(std::move(field));
      // A moved-from string has no promised content, so it is emptied before the next field is
      // appended.
      field.clear();
      // The last record may lack its line end. After a final comma the loop runs once more and
      // adds an empty field, so "a," gives two.
      if (at_ >= text_.size()) return true;
      const char c = text_[at_];
      if (c == ',') {
        ++at_;
        continue;
      }
      if (c == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') {
        at_ += 2;
        return true;
      }
      if (c == '\n') {
        ++at_;
        return true;
      }
      // An unquoted field stops only at a comma, a quote or a line end, so what is left in that
      // case is a CR without LF.
      fail_at(line_, quoted ? "text after a quoted field" : "a lone CR");
    }
  }
  std::size_t line() const { return line_; }

 private:
  std::string_view text_;
  const TableFileLimits& limits_;
  std::size_t at_ = 0;
  std::size_t line_ = 0;
};

TableFile read_quoted(std::string_view text, const ExportForm& form,
                      std::span<const ExportColumn> columns, bool with_header,
                      const TableFileLimits& limits) {
  TableFile table{&form, form.origin_columns, {}};
  QuotedRecords records(text, limits);
  std::vector<std::string> fields;
  // Read as a record rather than skipped, so that the line numbers in errors still count it.
  if (with_header) records.next(fields);  // known to be the header line
  while (records.next(fields)) {
    // Must come before add_row, which takes one field for each column without looking at how many
    // there are.
    if (fields.size() != columns.size()) {
      fail_at(records.line(), "the row has " + std::to_string(fields.size()) + " fields, not " +
                                  std::to_string(columns.size()));
    }
    add_row(table, columns, fields, records.line(), limits);
  }
  return table;
}

// The text forms: lines of the row number, the keyword and the count, fields never quoted, so
// a keyword holding commas is what lies between the first comma and the last.
TableFile read_plain(std::string_view text, const ExportForm& form, bool with_header,
                     const TableFileLimits& limits) {
  TableFile table{&form, false, {}};
  std::vector<std::string> fields(3);
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    // substr takes npos as "up to the end", which serves a last line without LF.
    std::string_view row = text.substr(at, lf == std::string_view::npos ? lf : lf - at);
    at = lf == std::string_view::npos ? text.size() : lf + 1;
    ++line;
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (line == 1 && with_header) continue;
    // "7,red, blue,120" splits at its first and last comma into "7", "red, blue" and "120".
    const std::size_t first = row.find(',');
    const std::size_t last = row.rfind(',');
    // Equal positions mean a single comma, so two fields.
    if (first == std::string_view::npos || first == last) {
      fail_at(line, "the row has fewer than 3 fields");
    }
    if (row.size() > 3 * limits.max_field_bytes) fail_at(line, "a field longer than the limit");
    fields[0] = row.substr(0, first);
    fields[1] = row.substr(first + 1, last - first - 1);
    fields[2] = row.substr(last + 1);
    add_row(table, kDesignColumns, fields, line, limits);
  }
  return table;
}

// A workbook's sheet: a header row naming the columns, the keyword's among them.
TableFile read_workbook(std::string_view bytes, const TableFileLimits& limits) {
  TableFile table{export_form_named("xlsx"), false, {}};
  std::vector<ExportColumn> columns;
  std::vector<std::string> fields;
  read_first_sheet(
      bytes,
      [&](std::int64_t number, const std::vector<std::string>& cells) {
        const auto line = static_cast<std::size_t>(number);
        // An empty `columns` means the header is still to come. The header branch either fails or
        // leaves at least the keyword column in it, so it runs once.
        if (columns.empty()) {
          if (number != 1) fail_at(line, "the sheet does not start with its header row");
          for (const std::string& caption : cells) {
            // The captions compared with are GBK, while the sheet's cells are UTF-8.
            const std::string gbk_caption = utf8_to_gbk(caption);
            const ExportColumn* found = nullptr;
            for (const ExportColumn& column : kOriginColumns) {
              if (export_column_caption(column) == gbk_caption) found = &column;
            }
            // The columns may come in any order and some may be absent, but each must be known and
            // named once.
            if (!found || std::find(columns.begin(), columns.end(), *found) != columns.end()) {
              fail_at(line, "the header row names a column the export does not write, or twice");
            }
            columns.push_back(*found);
            // Relies on the order of the enumerators: source and those after it are the origin
            // columns.
            if (*found >= ExportColumn::source) table.has_origin = true;
          }
          if (std::find(columns.begin(), columns.end(), ExportColumn::keyword) == columns.end()) {
            fail_at(line, "the header row names no keyword column");
          }
          return;
        }
        // Fewer cells than columns are accepted, and the fields without a cell stay empty; add_row
        // then refuses the row if its keyword or count is among them.
        if (cells.size() > columns.size()) fail_at(line, "the row has more cells than the header");
        fields.assign(columns.size(), std::string());
        for (std::size_t c = 0; c < cells.size(); ++c) {
          std::string converted;
          if (!valid_utf8_to_gbk(cells[c], converted)) fail_at(line, "a cell is no UTF-8");
          fields[c] = std::move(converted);
        }
        add_row(table, columns, fields, line, limits);
      },
      SheetLimits{.zip = {}, .max_cell_bytes = limits.max_field_bytes});
  // Reached when the sheet has handed over no row at all, as any first row is either taken as the
  // header or refused.
  if (columns.empty()) throw TableReadError("the workbook's sheet has no header row");
  return table;
}

std::string_view first_line(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  return text.substr(0, end);
}

}  // namespace

// The size is checked before any parsing. The order of the tests matters only for the last one:
// plain text without a header has no mark of its own, so it is what remains.
TableFile read_table(std::string_view bytes, std::string_view name, const TableFileLimits& limits) {
  if (bytes.size() > limits.max_file_bytes) throw TableReadError("larger than the limit");
  if (bytes.starts_with(kZipSignature)) return read_workbook(bytes, limits);
  if (bytes.starts_with(kByteOrderMark)) {
    std::string text;
    // The whole text is converted first, so that the header comparison and the splitting work on
    // GBK as for the other forms.
    if (!valid_utf8_to_gbk(bytes.substr(kByteOrderMark.size()), text)) {
      throw TableReadError("a file that starts as UTF-8 holds bytes that are no UTF-8");
    }
    if (first_line(text) != table_header_line()) {
      throw TableReadError("line 1: not the header line of the UTF-8 CSV");
    }
    return read_quoted(text, *export_form_named("csv-utf8"), kDesignColumns, true, limits);
  }
  const std::string_view header = first_line(bytes);
  if (header == export_header_line(kOriginColumns)) {
    return read_quoted(bytes, *export_form_named("full-csv"), kOriginColumns, true, limits);
  }
  if (header == table_header_line()) {
    // The text form and the CSV share this header line, so the name's ending decides, in lower
    // case only. The choice changes the result: the text form keeps quotes as part of the keyword,
    // the CSV takes them as quoting.
    if (name.ends_with(".txt"))
      return read_plain(bytes, *export_form_named("txt-header"), true, limits);
    return read_quoted(bytes, *export_form_named("csv"), kDesignColumns, true, limits);
  }
  // The first line is already a row here, so a file of another kind is refused when a line lacks
  // the commas or the row number.
  return read_plain(bytes, *export_form_named("txt"), false, limits);
}

TableFile read_table_file(const std::string& path, const TableFileLimits& limits) {
  const std::string bytes = read_file(path, limits.max_file_bytes);
  try {
    // The path also serves as the name whose ending is looked at. Only TableReadError gets the
    // path put before it; other exceptions pass unchanged.
    return read_table(bytes, path, limits);
  } catch (const TableReadError& e) {
    throw TableReadError("'" + path + "': " + e.what());
  }
}

}  // namespace vantorel
