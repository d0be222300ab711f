// The detailed export's row lines. Fewer people ask for these than for the plain rows, so they
// are made simply, a field at a time.
#include <charconv>
#include <string>

#include "export/core/row_format.h"

namespace vantorel {
namespace {

// Quotes only a field that needs it and doubles the quotes inside: a"b becomes "a""b". With
// `quote` false the bytes go out as they are, commas included.
void append_field(std::string& line, std::string_view field, bool quote) {
  if (!quote || field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(field);
    return;
  }
  line.push_back('"');
  for (const char c : field) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

void append_number(std::string& line, std::uint64_t n) {
  // The largest 64-bit value has 20 digits, so to_chars always has room; it writes no terminator,
  // hence the length taken from ptr.
  char digits[20];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace

std::size_t format_origin_rows(const KeywordTable& table, const OriginTexts& origins,
                               std::int32_t first, std::int32_t end, bool quote,
                               std::vector<char>& buffer) {
  std::string lines;
  for (std::int32_t i = first; i < end; ++i) {
    const KeywordTable::Cells cells = table.cells(i);
    append_number(lines, static_cast<std::uint64_t>(i) + 1);
    lines.push_back(',');
    append_field(lines, cells.keyword, quote);
    lines.push_back(',');
    if (cells.count.is_number) {
      append_number(lines, cells.count.number);
    } else {
      append_field(lines, cells.count.text, quote);
    }
    const OriginCells origin = origins.at(table, i);
    lines.push_back(',');
    // Appended without a look at its bytes, so a source text must hold nothing that needs quotes.
    lines.append(origin.source);
    lines.push_back(',');
    append_field(lines, origin.parent, quote);
    lines.push_back(',');
    // An unknown depth leaves the field empty but keeps its comma, so the line still has six
    // fields.
    if (origin.depth > 0) append_number(lines, static_cast<std::uint64_t>(origin.depth));
    lines.append("\r\n");
  }
  // The buffer only grows, never shrinks: bytes past the returned length may be left from an
  // earlier call.
  if (buffer.size() < lines.size()) buffer.resize(lines.size());
  std::copy(lines.begin(), lines.end(), buffer.begin());
  return lines.size();
}

}  // namespace vantorel
