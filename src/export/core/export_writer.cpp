#include "export/core/export_writer.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace vantorel {
namespace {

// Decimal digits of the largest row number or count kept as a number.
constexpr std::size_t kNumberBytes = 10;

// Whether a CSV field must be quoted. Checked byte by byte: no GBK trail byte is one of these,
// and a plain loop is several times quicker than find_first_of, which looks each byte up in
// the set with a call of its own.
bool needs_quotes(std::string_view field) {
  for (const char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// Writes the field at `at`, quoted when asked and needed; returns the end.
char* put_field(char* at, std::string_view field, bool quote_if_needed) {
  if (!quote_if_needed || !needs_quotes(field)) {
    std::memcpy(at, field.data(), field.size());
    return at + field.size();
  }
  *at++ = '"';
  for (const char c : field) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}

// The most bytes a field can take: every byte a doubled quote, and the quotes around.
std::size_t most_bytes(std::string_view field) { return 2 * field.size() + 2; }

char* put_number(char* at, std::uint32_t n) { return std::to_chars(at, at + kNumberBytes, n).ptr; }

// How many rows ahead the keywords are asked for: far enough that a load from memory is done
// when its row is written.
constexpr std::int32_t kPrefetchRows = 32;
// Rows are formatted into a buffer of this size with plain stores, and the buffer is added to
// the file's text when full: much cheaper than growing the text a field at a time.
constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

std::string export_text(const KeywordTable& table, ExportFormat format) {
  // The whole file formatted into one text, which the caller hands to the writer at once.
  std::string out;
  out.reserve(static_cast<std::size_t>(table.row_count()) * 32 + 64);
  if (format != ExportFormat::txt) {
    out.append(KeywordTable::header_line());
    out.append("\r\n");
  }
  const bool quote = format == ExportFormat::csv;
  std::vector<char> buffer(kBufferBytes);
  char* at = buffer.data();
  const std::int32_t rows = table.row_count();
  for (std::int32_t i = 0; i < rows; ++i) {
    // Sorted rows read their keywords from all over the arena: ask for them ahead of time.
    if (i + kPrefetchRows < rows) table.prefetch_keyword(i + kPrefetchRows);
    const auto [keyword, count] = table.cells(i);
    const std::size_t most = kNumberBytes + 1 + most_bytes(keyword) + 1 +
                             (count.is_number ? kNumberBytes : most_bytes(count.text)) + 2;
    if (most > static_cast<std::size_t>(buffer.data() + buffer.size() - at)) {
      out.append(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
      if (most > buffer.size()) buffer.resize(most);  // a row longer than any before
      at = buffer.data();
    }
    at = put_number(at, static_cast<std::uint32_t>(i) + 1);
    *at++ = ',';
    at = put_field(at, keyword, quote);
    *at++ = ',';
    at = count.is_number ? put_number(at, count.number) : put_field(at, count.text, quote);
    *at++ = '\r';
    *at++ = '\n';
  }
  out.append(buffer.data(), static_cast<std::size_t>(at - buffer.data()));
  return out;
}

std::string export_file_name(std::string_view chosen, ExportFormat format) {
  return std::string(chosen) + (format == ExportFormat::csv ? ".csv" : ".txt");
}

}  // namespace vantorel
