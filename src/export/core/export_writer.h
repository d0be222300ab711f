// The export files: the keyword table as GBK lines, each followed by CR LF, no byte-order
// mark. TXT forms join fields with "," as they are; the CSV form quotes a field that holds a
// comma, a double quote, CR or LF (RFC 4180), so that no keyword is split across columns.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "mining/core/keyword_table.h"

namespace vantorel {

enum class ExportFormat {
  txt,         // row lines only
  txt_header,  // header line, then row lines
  csv,         // header line, then row lines with quoted fields where needed
};

// The whole file's bytes.
std::string export_text(const KeywordTable& table, ExportFormat format);

// The file name for a name chosen in the save dialog: ".txt" or ".csv" is always appended.
std::string export_file_name(std::string_view chosen, ExportFormat format);

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the bytes under `path`: first into a new file in the same folder, then renamed into
// place, so that the target is either the old file or the whole new one. Throws FileError with
// the system's reason.
void write_file_replacing(const std::string& path, std::string_view bytes);

}  // namespace vantorel
