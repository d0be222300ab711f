// Plain text under the header line: the columns named, the rows' fields as they are.
#include "export/core/export_formats.h"

namespace vantorel {

extern const ExportForm kTxtHeaderForm;  // registered in export_formats.cpp
const ExportForm kTxtHeaderForm{
    .name = "txt-header", .extension = ".txt", .header = true, .quoted = false};

}  // namespace vantorel
