// The forms of export file, described and listed in one place: the CLI's --format, the export
// dialog and the file name all look a form up here. Every form writes the table's rows as GBK
// lines, each followed by CR LF, no byte-order mark; a form says whether a header line comes
// first and whether fields are quoted as CSV does (RFC 4180: a field holding a comma, a double
// quote, CR or LF, so that no keyword is split across columns).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantorel {

struct ExportForm {
  std::string_view name;       // as `vantorel-cli crawl --format` takes it
  std::string_view extension;  // appended to the name chosen in the save dialog, dot included
  bool header = false;         // the header line comes before the rows
  bool quoted = false;         // fields that would split a line or a column are quoted
};

// The export dialog's three forms, as its buttons name them.
enum class ExportFormat {
  txt,         // row lines only
  txt_header,  // header line, then row lines
  csv,         // header line, then row lines with quoted fields where needed
};

// Every form, in the order the CLI lists their names.
std::span<const ExportForm* const> export_forms();

// The form of that name, or nullptr.
const ExportForm* export_form_named(std::string_view name);

// The dialog's form.
const ExportForm& export_form(ExportFormat format);

// The forms' names for a message: "a, b or c".
std::string export_form_names();

}  // namespace vantorel
