// The CSV in UTF-8 after a byte-order mark, which spreadsheets take as UTF-8 without being told.
#include "export/core/export_formats.h"

namespace vantorel {

extern const ExportForm kCsvUtf8Form;  // registered in export_formats.cpp
const ExportForm kCsvUtf8Form{
    .name = "csv-utf8", .extension = ".csv", .header = true, .quoted = true, .utf8 = true};

}  // namespace vantorel
