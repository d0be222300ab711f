#include "export/core/export_writer.h"

#include <charconv>

namespace vantorel {
namespace {

// Whether a CSV field must be quoted. Checked byte by byte: no GBK trail byte is one of these,
// and a plain loop is several times quicker than find_first_of, which looks each byte up in
// the set with a call of its own.
bool needs_quotes(std::string_view field) {
  for (const char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void append_field(std::string& out, std::string_view field, bool quote_if_needed) {
  if (!quote_if_needed || !needs_quotes(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// How many rows ahead the keywords are asked for: far enough that a load from memory is done
// when its row is written.
constexpr std::int32_t kPrefetchRows = 16;

}  // namespace

std::string export_text(const KeywordTable& table, ExportFormat format) {
  // The whole file formatted into one buffer, which the caller hands to the writer at once.
  std::string out;
  out.reserve(static_cast<std::size_t>(table.row_count()) * 32 + 64);
  if (format != ExportFormat::txt) {
    out.append(KeywordTable::header_line());
    out.append("\r\n");
  }
  const bool quote = format == ExportFormat::csv;
  char number[16];
  auto append_number = [&](std::uint32_t n) {
    out.append(number, static_cast<std::size_t>(
                           std::to_chars(number, number + sizeof number, n).ptr - number));
  };
  const std::int32_t rows = table.row_count();
  for (std::int32_t i = 0; i < rows; ++i) {
    // Sorted rows read their keywords from all over the arena: ask for them ahead of time.
    if (i + kPrefetchRows < rows) table.prefetch_keyword(i + kPrefetchRows);
    append_number(static_cast<std::uint32_t>(i) + 1);
    out.push_back(',');
    append_field(out, table.keyword_view(i), quote);
    out.push_back(',');
    const CountCell count = table.count_cell(i);
    if (count.is_number) {
      append_number(count.number);
    } else {
      append_field(out, count.text, quote);
    }
    out.append("\r\n");
  }
  return out;
}

std::string export_file_name(std::string_view chosen, ExportFormat format) {
  return std::string(chosen) + (format == ExportFormat::csv ? ".csv" : ".txt");
}

}  // namespace vantorel
