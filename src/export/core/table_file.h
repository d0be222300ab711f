// Reading back a table from a file in any form the export writes (export_formats.h), for
// work on tables already made (merging them). The form is told from the bytes and the name: a
// workbook by its zip signature, the UTF-8 CSV by its byte-order mark, the detailed CSV by its
// header line, the design's header line as the CSV for a name ending in ".csv" and as text
// (fields never quoted) for one ending in ".txt", and rows alone as the plain text. Reading is
// bounded: the file's size, its rows, a field's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/core/export_formats.h"
#include "export/core/table_read_error.h"
#include "mining/core/row_origin.h"

namespace vantorel {

struct TableFileRow {
  std::string keyword;  // GBK
  std::string count;    // as written; "0" where it is unknown
  RowSource source = RowSource::unknown;
  std::string parent;      // GBK; empty when unknown
  std::int32_t depth = 0;  // 0 when unknown
};

struct TableFile {
  const ExportForm* form = nullptr;  // the form it was read as
  bool has_origin = false;           // the file holds an origin column
  std::vector<TableFileRow> rows;
};

struct TableFileLimits {
  std::size_t max_file_bytes = std::size_t{4} << 30;
  std::size_t max_rows = 50'000'000;
  std::size_t max_field_bytes = 1 << 20;
};

// The table in `bytes`, read from a file of that name. Throws TableReadError saying what is
// wrong and where (the line or row, from 1).
TableFile read_table(std::string_view bytes, std::string_view name,
                     const TableFileLimits& limits = {});

// The same from the file at `path`. Throws FileError when it cannot be read, TableReadError
// (naming the file) when it holds no table.
TableFile read_table_file(const std::string& path, const TableFileLimits& limits = {});

}  // namespace vantorel
