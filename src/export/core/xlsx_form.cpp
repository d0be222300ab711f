// The workbook: one sheet, a header row, then a row for each of the table's rows in the columns
// asked for; positions, counts and depths as numbers, texts as UTF-8. libxlsxwriter writes it in
// its constant-memory mode (each row goes out as it is written) into a private folder of its
// own; the finished file is then handed on, so the target is written by the same rules as
// every other form and never holds half a workbook.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core/atomic_file.h"
#include "export/core/export_formats.h"
#include "export/core/export_rows.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// A sheet's rows, the header's included.
constexpr std::int64_t kSheetRows = LXW_ROW_MAX;
// The most characters a cell holds.
constexpr std::size_t kCellCharacters = 32767;

// A folder of the user's only, removed with what it holds.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/vantorel-xlsx-XXXXXX";
    if (!::mkdtemp(name.data())) {
      throw FileError(file_error_text(name, errno), errno, name);
    }
    path_ = name;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The UTF-8 of a GBK text, cut after the most characters a cell holds.
std::string cell_text(std::string_view gbk_text) {
  std::string text = gbk_to_utf8(gbk_text);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && ++characters > kCellCharacters) {
      text.resize(at);
      break;
    }
  }
  return text;
}

// Closes the workbook if the writing stops before it is done (the file is then removed with
// the folder).
struct BookCloser {
  lxw_workbook* book;
  ~BookCloser() {
    if (book) workbook_close(book);
  }
};

void check(lxw_error error) {
  if (error != LXW_NO_ERROR) {
    throw FileError(std::string("the workbook cannot be written: ") + lxw_strerror(error));
  }
}

void write_cell(lxw_worksheet* sheet, lxw_row_t r, lxw_col_t c, ExportColumn column,
                const ExportRows& rows, std::int32_t i) {
  const KeywordTable& table = rows.table;
  switch (column) {
    case ExportColumn::position:
      check(worksheet_write_number(sheet, r, c, static_cast<double>(i) + 1, nullptr));
      return;
    case ExportColumn::keyword:
      check(worksheet_write_string(sheet, r, c, cell_text(table.keyword_view(i)).c_str(), nullptr));
      return;
    case ExportColumn::count: {
      const CountCell count = table.count_cell(i);
      if (count.is_number) {
        check(worksheet_write_number(sheet, r, c, count.number, nullptr));
      } else if (!count.text.empty()) {
        check(worksheet_write_string(sheet, r, c, cell_text(count.text).c_str(), nullptr));
      }
      return;
    }
    case ExportColumn::source:
    case ExportColumn::parent:
    case ExportColumn::depth:
      break;
  }
  const OriginCells origin = rows.origins.at(table, i);
  if (column == ExportColumn::depth) {
    if (origin.depth > 0) check(worksheet_write_number(sheet, r, c, origin.depth, nullptr));
    return;
  }
  const std::string_view text = column == ExportColumn::source ? origin.source : origin.parent;
  if (!text.empty()) check(worksheet_write_string(sheet, r, c, cell_text(text).c_str(), nullptr));
}

void write_workbook(const ExportRows& rows, ByteSink& out) {
  const std::int32_t count = rows.table.row_count();
  if (count + std::int64_t{1} > kSheetRows) {
    throw FileError("a workbook's sheet holds at most " + std::to_string(kSheetRows - 1) +
                    " rows; the table has " + std::to_string(count));
  }
  const PrivateFolder folder;
  const std::string file = folder.path() + "/book.xlsx";
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(folder.path().c_str());
  BookCloser closer{workbook_new_opt(file.c_str(), &options)};
  if (!closer.book) throw FileError("the workbook cannot be made");
  lxw_worksheet* sheet = workbook_add_worksheet(closer.book, nullptr);
  if (!sheet) throw FileError("the workbook cannot be made");
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                 gbk_to_utf8(export_column_caption(rows.columns[c])).c_str(),
                                 nullptr));
  }
  for (std::int32_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < rows.columns.size(); ++c) {
      write_cell(sheet, static_cast<lxw_row_t>(i) + 1, static_cast<lxw_col_t>(c), rows.columns[c],
                 rows, i);
    }
  }
  lxw_workbook* book = closer.book;
  closer.book = nullptr;
  check(workbook_close(book));
  // The finished file, handed on in pieces.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw FileError(file_error_text(file, errno), errno, file);
  std::string piece(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(file_error_text(file, errno), errno, file);
    if (n == 0) break;
    out.write(std::string_view(piece.data(), static_cast<std::size_t>(n)));
  }
}

}  // namespace

extern const ExportForm kXlsxForm;  // registered in export_formats.cpp
const ExportForm kXlsxForm{.name = "xlsx", .extension = ".xlsx", .write = write_workbook};

}  // namespace vantorel
