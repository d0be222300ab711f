// Reading back a workbook's first sheet: its rows of cell texts, in UTF-8 as the workbook holds
// them (numbers in decimal, whole numbers without a point). Only what a workbook is made of is
// read, within bounds: the archive's (zip_reader.h), so many columns, so long a cell, and no
// document type declaration (nor the entities one would bring).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/core/zip_reader.h"

namespace vantorel {

struct SheetLimits {
  ZipLimits zip;
  std::size_t max_columns = 64;
  std::size_t max_cell_bytes = 1 << 20;
  std::size_t max_shared_strings = std::size_t{1} << 24;
};

// Calls `row` for each row of the first sheet that holds a cell, in order, with its number
// (from 1) and its cells by column (an empty text where a row has no cell). Throws
// TableReadError.
void read_first_sheet(
    std::string_view workbook,
    const std::function<void(std::int64_t number, const std::vector<std::string>& cells)>& row,
    const SheetLimits& limits = {});

}  // namespace vantorel
