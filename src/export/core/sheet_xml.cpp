/*
 * Appends a worksheet's XML to a text the caller owns. The calls must follow the document:
 * append_sheet_start, then for each row begin, its cells and end, and last append_sheet_end;
 * nothing checks this order. begin keeps the row number's digits in the writer, and each cell's
 * reference reuses them until the next begin. A text cell is converted straight into the output,
 * then cut, escaped and marked for whitespace in place there.
 */
#include "export/core/sheet_xml.h"

#include <array>
#include <charconv>

#include "text/gbk_utf8_table.h"

namespace vantorel {
namespace {

enum Escape : std::uint8_t { kPlain, kControl, kAmpersand, kLess, kGreater };

// Entries not set here are zero, which is kPlain, so bytes from 0x80 on, the parts of longer UTF-8
// characters, pass unchanged. CR counts as a control character and is written "_x000D_".
constexpr std::array<std::uint8_t, 256> kEscapes = [] {
  std::array<std::uint8_t, 256> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = c == '\t' || c == '\n' ? kPlain : kControl;
  escapes['&'] = kAmpersand;
  escapes['<'] = kLess;
  escapes['>'] = kGreater;
  return escapes;
}();

bool needs_escape(std::string_view text) {
  for (const char c : text) {
    if (kEscapes[static_cast<unsigned char>(c)] != kPlain) return true;
  }
  return false;
}

// Appends each run of plain bytes in one go and puts the escape between runs: "a&b" goes out as
// "a", "&amp;", "b". `text` must not lie inside `to`, whose storage may move as it grows.
void append_escaped(std::string& to, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;  // start of the bytes not yet appended
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::uint8_t escape = kEscapes[byte];
    if (escape == kPlain) continue;
    to.append(text.substr(run, at - run));
    run = at + 1;
    switch (escape) {
      case kControl: {
        const char code[] = {'_', 'x', '0', '0', kHex[byte >> 4], kHex[byte & 0xF], '_'};
        to.append(code, sizeof code);
        break;
      }
      case kAmpersand:
        to.append("&amp;");
        break;
      case kLess:
        to.append("&lt;");
        break;
      default:
        to.append("&gt;");
        break;
    }
  }
  to.append(text.substr(run));
}

// Cuts the UTF-8 text from `start` to the end of `to` after the most characters a cell holds.
void cut_to_cell(std::string& to, std::size_t start) {
  std::size_t characters = 0;
  for (std::size_t at = start; at < to.size(); ++at) {
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so the cut falls on the first byte of
    // the character past the limit and never splits one.
    if ((static_cast<unsigned char>(to[at]) & 0xC0) != 0x80 && ++characters > kCellCharacters) {
      to.resize(at);
      return;
    }
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void append_column_letters(std::string& to, std::size_t column) {
  char letters[8];
  std::size_t n = 0;
  // Letters count from 1 with no zero digit, hence the c - 1 at each step. Column 25 gives Z;
  // column 26 starts at c = 27, gives A, goes on with c = 1 and gives A again: AA. The last letter
  // comes first, so they are appended backwards.
  for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26) {
    letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  }
  while (n > 0) to.push_back(letters[--n]);
}

}  // namespace

void append_sheet_start(std::string& to, std::size_t columns, std::int64_t rows) {
  to.append(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<dimension ref=\"A1");
  // A single cell is named "A1" alone; 3 columns and 10 rows give "A1:C10".
  if (columns > 0 && (columns > 1 || rows > 1)) {
    to.push_back(':');
    append_column_letters(to, columns - 1);
    to.append(std::to_string(rows));
  }
  to.append(
      "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>");
}

void append_sheet_end(std::string& to) {
  to.append(
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
      "header=\"0.3\" footer=\"0.3\"/></worksheet>");
}

void SheetRowWriter::begin(std::string& to, std::int64_t number) {
  row_size_ = static_cast<std::size_t>(
      std::to_chars(row_digits_, row_digits_ + sizeof row_digits_, number).ptr - row_digits_);
  to.append("<row r=\"");
  to.append(row_digits_, row_size_);
  to.append("\">");
}

// Leaves the c tag open after the reference, so that the caller can add a type attribute or close
// it.
void SheetRowWriter::reference(std::string& to, std::size_t column) const {
  to.append("<c r=\"");
  if (column < 26) {
    to.push_back(static_cast<char>('A' + column));
  } else {
    append_column_letters(to, column);
  }
  to.append(row_digits_, row_size_);
  to.push_back('"');
}

void SheetRowWriter::number(std::string& to, std::size_t column, std::uint64_t value) const {
  reference(to, column);
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  to.append("><v>");
  to.append(digits, static_cast<std::size_t>(end - digits));
  to.append("</v></c>");
}

void SheetRowWriter::text(std::string& to, std::size_t column, std::string_view gbk_text) {
  if (gbk_text.empty()) return;
  reference(to, column);
  to.append(" t=\"inlineStr\"><is><t");
  // Kept as an offset, not a pointer, since `to` may move as it grows.
  const std::size_t tag = to.size();  // where a whitespace mark would go
  to.push_back('>');
  const std::size_t start = to.size();
  append_gbk_as_utf8(gbk_text, to);
  // A text has no more characters than bytes, so only one with more bytes than the limit needs
  // counting. The cut comes before the escaping: an entity is never cut in two and counts as the
  // one character it stands for.
  if (to.size() - start > kCellCharacters) cut_to_cell(to, start);
  if (needs_escape(std::string_view(to).substr(start))) {
    // The text is moved aside first, because append_escaped cannot read from the string it appends
    // to.
    escaped_.assign(to, start);
    to.resize(start);
    append_escaped(to, escaped_);
  }
  // Leading or trailing whitespace is the text's own, not the layout's.
  if (to.size() > start && (is_space(to[start]) || is_space(to.back()))) {
    // Comes after the cut and the escaping, as it shifts everything from `tag` on and `start` no
    // longer marks the text.
    to.insert(tag, " xml:space=\"preserve\"");
  }
  to.append("</t></is></c>");
}

}  // namespace vantorel
