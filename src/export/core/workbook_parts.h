// The small fixed parts of a workbook of one sheet, beside the sheet itself: what each part is
// and where it lies, the workbook naming its sheet, and the one cell style a spreadsheet wants.
#pragma once

#include <span>
#include <string_view>

namespace vantorel {

struct WorkbookPart {
  std::string_view name;  // in the zip
  std::string_view xml;
};

// The sheet's name in the zip.
inline constexpr std::string_view kSheetPart = "xl/worksheets/sheet1.xml";

// The parts written before the sheet, and after it.
std::span<const WorkbookPart> workbook_parts_before_sheet();
std::span<const WorkbookPart> workbook_parts_after_sheet();

}  // namespace vantorel
