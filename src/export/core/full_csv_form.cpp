// The detailed CSV: the CSV's three columns, then where each row came from (its source, the
// keyword whose answer brought it and its depth), in GBK.
#include "export/core/export_formats.h"

namespace vantorel {

extern const ExportForm kFullCsvForm;  // registered in export_formats.cpp
const ExportForm kFullCsvForm{.name = "full-csv",
                              .extension = ".csv",
                              .header = true,
                              .quoted = true,
                              .origin_columns = true};

}  // namespace vantorel
