// The workbook form: the parts of a workbook of one sheet, zipped as they are made.
#include <algorithm>
#include <string>

#include "app/core/atomic_file.h"
#include "export/core/export_formats.h"
#include "export/core/sheet_xml.h"
#include "export/core/usable_cores.h"
#include "export/core/workbook_parts.h"
#include "export/core/xlsx_writer.h"

namespace vantorel {
namespace {

// A sheet's rows, the header's included.
constexpr std::int64_t kSheetRows = 1048576;

// Tells whether a column is filled from a row's origin, so that write_sheet looks origins up only
// when one will be shown.
bool is_origin(ExportColumn column) {
  return column == ExportColumn::source || column == ExportColumn::parent ||
         column == ExportColumn::depth;
}

// Row i's cells. `origin` is the row's, read once for the row when a column needs it.
void write_row(std::string& to, SheetRowWriter& row, const ExportRows& rows, std::int32_t i,
               const OriginCells& origin) {
  const KeywordTable& table = rows.table;
  // Sheet rows count from 1 and the header takes the first, so row 0 of the table lands in sheet
  // row 2 while its position cell shows 1.
  row.begin(to, std::int64_t{i} + 2);
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    switch (rows.columns[c]) {
      case ExportColumn::position:
        row.number(to, c, static_cast<std::uint64_t>(i) + 1);
        break;
      case ExportColumn::keyword:
        row.text(to, c, table.keyword_view(i));
        break;
      case ExportColumn::count: {
        const CountCell count = table.count_cell(i);
        if (count.is_number) {
          row.number(to, c, count.number);
        } else {
          row.text(to, c, count.text);
        }
        break;
      }
      case ExportColumn::depth:
        // An unknown depth of 0 writes no cell at all; later cells still land correctly because
        // each is given its column index.
        if (origin.depth > 0) row.number(to, c, static_cast<std::uint64_t>(origin.depth));
        break;
      case ExportColumn::source:
        row.text(to, c, origin.source);
        break;
      case ExportColumn::parent:
        row.text(to, c, origin.parent);
        break;
    }
  }
  row.end(to);
}

// Where a part's deflated bytes go.
class EntrySink final : public ByteSink {
 public:
  // Keeps only a reference, so the zip writer must outlive the sink.
  explicit EntrySink(ZipWriter& zip) : zip_(zip) {}
  void write(std::string_view bytes) override { zip_.packed(bytes); }

 private:
  ZipWriter& zip_;
};

// A small part whole, deflated on this thread.
void write_part(ZipWriter& zip, const WorkbookPart& part) {
  // The order matters: the entry is opened before any deflated byte reaches the sink, and closed
  // only after finish(), which yields the checksum and size that end() needs.
  zip.begin(part.name);
  EntrySink packed(zip);
  ChunkedDeflate deflate(packed, DeflateOptions{});
  deflate.text().append(part.xml);
  const ChunkedDeflate::Sum sum = deflate.finish();
  zip.end(sum.crc, sum.size);
}

void write_sheet(ZipWriter& zip, const ExportRows& rows, const DeflateOptions& options) {
  const std::int32_t count = rows.table.row_count();
  zip.begin(kSheetPart);
  EntrySink packed(zip);
  ChunkedDeflate deflate(packed, options);
  std::string& to = deflate.text();
  // The number of rows announced includes the header, hence the one added.
  append_sheet_start(to, rows.columns.size(), std::int64_t{count} + 1);
  SheetRowWriter row;
  row.begin(to, 1);
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    row.text(to, c, export_column_caption(rows.columns[c]));
  }
  row.end(to);
  const bool origins = std::any_of(rows.columns.begin(), rows.columns.end(), is_origin);
  for (std::int32_t i = 0; i < count; ++i) {
    // The text buffer is fetched anew for each row and not held across take().
    write_row(deflate.text(), row, rows, i,
              origins ? rows.origins.at(rows.table, i) : OriginCells{});
    deflate.take();
    // Refused before the sheet passes what the zip can say, not after.
    zip.check_fits(deflate.size());
  }
  append_sheet_end(deflate.text());
  const ChunkedDeflate::Sum sum = deflate.finish();
  zip.end(sum.crc, sum.size);
}

void write_xlsx_form(const ExportRows& rows, ByteSink& out) { write_workbook(rows, out); }

}  // namespace

// A core count of 0 still gives one thread, and 16 cores give 8.
unsigned workbook_threads() { return std::clamp(usable_cores(), 1u, 8u); }

void write_workbook(const ExportRows& rows, ByteSink& out, const WorkbookOptions& options) {
  const std::int32_t count = rows.table.row_count();
  // Checked before anything goes to `out`, so a table too long leaves no partial workbook. With
  // the header counted, 1048575 rows pass and 1048576 are refused; the sum is made in 64 bits so
  // that it cannot overflow.
  if (count + std::int64_t{1} > kSheetRows) {
    throw FileError("a workbook's sheet holds at most " + std::to_string(kSheetRows - 1) +
                    " rows; the table has " + std::to_string(count));
  }
  ZipWriter zip(out, options.max_zip_bytes);
  for (const WorkbookPart& part : workbook_parts_before_sheet()) write_part(zip, part);
  write_sheet(zip, rows, options.deflate);
  for (const WorkbookPart& part : workbook_parts_after_sheet()) write_part(zip, part);
  zip.finish();
}

// A const at namespace scope is private to its source file unless first declared extern, and the
// registration elsewhere needs to link to this one.
extern const ExportForm kXlsxForm;  // registered in export_formats.cpp
const ExportForm kXlsxForm{.name = "xlsx", .extension = ".xlsx", .write = write_xlsx_form};

}  // namespace vantorel
