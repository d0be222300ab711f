#include "export/core/export_writer.h"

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
  std::string out;
  out.reserve(static_cast<std::size_t>(table.row_count()) * 32 + 64);
  if (format != ExportFormat::txt) {
    out.append(KeywordTable::header_line());
    out.append("\r\n");
  }
  const bool quote = format == ExportFormat::csv;
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    out.append(std::to_string(i + 1));
    out.push_back(',');
    append_field(out, table.keyword(i), quote);
    out.push_back(',');
    append_field(out, table.count(i), quote);
    out.append("\r\n");
  }
  return out;
}

std::string export_file_name(std::string_view chosen, ExportFormat format) {
  return std::string(chosen) + (format == ExportFormat::csv ? ".csv" : ".txt");
}

}  // namespace vantorel
