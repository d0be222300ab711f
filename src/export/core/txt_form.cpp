// Plain text: the rows only, fields as they are.
#include "export/core/export_formats.h"

namespace vantorel {

extern const ExportForm kTxtForm;  // registered in export_formats.cpp
const ExportForm kTxtForm{.name = "txt", .extension = ".txt", .header = false, .quoted = false};

}  // namespace vantorel
