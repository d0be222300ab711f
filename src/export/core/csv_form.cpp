// CSV: the header line, then the rows, fields quoted where they would split a line or a
// column; what spreadsheets open.
#include "export/core/export_formats.h"

namespace vantorel {

extern const ExportForm kCsvForm;  // registered in export_formats.cpp
const ExportForm kCsvForm{.name = "csv", .extension = ".csv", .header = true, .quoted = true};

}  // namespace vantorel
