#include "export/core/export_writer.h"

#include <charconv>

namespace vantorel {
namespace {

void append_field(std::string& out, std::string_view field, bool quote_if_needed) {
  if (!quote_if_needed || field.find_first_of(",\"\r\n") == std::string_view::npos) {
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
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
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
