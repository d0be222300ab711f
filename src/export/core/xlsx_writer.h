// The workbook form's writer: one sheet, a header row of the columns' captions, then a row for
// each of the table's rows in the columns asked for; positions, counts and depths as numbers,
// other cells as texts. The sheet is made a part at a time and deflated by a few threads as it
// is made, each part handed on in order, so memory stays small and nothing but the sink is
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/core/chunked_deflate.h"
#include "export/core/export_rows.h"
#include "export/core/zip_writer.h"

namespace vantorel {

// The threads that deflate a workbook's sheet by default: one for each processor this process
// may run on, at most 8.
unsigned workbook_threads();

struct WorkbookOptions {
  DeflateOptions deflate{.threads = workbook_threads()};
  std::uint64_t max_zip_bytes = kZipMaxBytes;
};

// Throws FileError: a table with more rows than a sheet holds, a workbook that would pass what
// its zip holds, or what `out` throws.
void write_workbook(const ExportRows& rows, ByteSink& out, const WorkbookOptions& options = {});

}  // namespace vantorel
