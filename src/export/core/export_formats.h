// The forms of export file, described and listed in one place: the CLI's --format, the export
// dialog and the file name all look a form up here. Most forms write the table's rows as lines,
// each followed by CR LF: GBK with no byte-order mark, or UTF-8 with one; a form says whether a
// header line comes first, whether fields are quoted as CSV does (RFC 4180: a field holding a
// comma, a double quote, CR or LF, so that no keyword is split across columns) and whether each
// row's origin follows the three columns. A form that is no lines of text (a workbook) brings
// its own writer.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantorel {

struct ExportRows;
class ByteSink;

// Writes the whole file of a form that brings its own writer.
using FormWriter = void (*)(const ExportRows& rows, ByteSink& out);

struct ExportForm {
  std::string_view name;        // as `vantorel-cli crawl --format` takes it
  std::string_view extension;   // appended to the name chosen in the save dialog, dot included
  bool header = false;          // the header line comes before the rows
  bool quoted = false;          // fields that would split a line or a column are quoted
  bool utf8 = false;            // UTF-8 after a byte-order mark, rather than GBK
  bool origin_columns = false;  // each row's source, parent keyword and depth follow
  FormWriter write = nullptr;   // the form's own writer, for a form that is no lines of text
};

// The export dialog's forms, as its buttons name them.
enum class ExportFormat {
  txt,         // row lines only
  txt_header,  // header line, then row lines
  csv,         // header line, then row lines with quoted fields where needed
  full_csv,    // the CSV with each row's origin
  csv_utf8,    // the CSV in UTF-8 with a byte-order mark
  xlsx,        // a workbook of one sheet
};

// Every form, in the order the CLI lists their names: the three text forms first.
std::span<const ExportForm* const> export_forms();

// The form of that name, or nullptr.
const ExportForm* export_form_named(std::string_view name);

// The dialog's form.
const ExportForm& export_form(ExportFormat format);

// The forms' names for a message: "a, b or c".
std::string export_form_names();

}  // namespace vantorel
