// The workbook: one sheet, a header row, then a row for each of the table's rows in the columns
// asked for; positions, counts and depths as numbers, texts as UTF-8. libxlsxwriter writes it in
// its constant-memory mode (each row goes out as it is written) into a private folder of its
// own; the finished file is then handed on, so the target is written by the same rules as
// every other form and never holds half a workbook.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/core/atomic_file.h"
#include "export/core/export_formats.h"
#include "export/core/export_rows.h"
#include "text/gbk_codec.h"
#include "text/gbk_utf8_table.h"

// libxlsxwriter has minizip deflate each entry at zlib's default level, which takes most of
// the time of writing a large workbook for a file only a tenth smaller than the fastest level
// gives. It offers no option for it, so its call into minizip is met here first: the same
// call, at the fastest level (any level is plain deflate, read by every reader).
extern "C" int zipOpenNewFileInZip4_64(void* file, const char* filename, const void* file_info,
                                       const void* extra_local, unsigned extra_local_size,
                                       const void* extra_global, unsigned extra_global_size,
                                       const char* comment, int method, int level, int raw,
                                       int window_bits, int memory_level, int strategy,
                                       const char* password, unsigned long crc_for_crypting,
                                       unsigned long version_made_by, unsigned long flag_base,
                                       int zip64) {
  using Open = decltype(&zipOpenNewFileInZip4_64);
  static const auto minizip = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
  if (!minizip) return -104;                            // minizip's ZIP_INTERNALERROR
  constexpr int kDefaultLevel = -1, kFastestLevel = 1;  // zlib's
  return minizip(file, filename, file_info, extra_local, extra_local_size, extra_global,
                 extra_global_size, comment, method, level == kDefaultLevel ? kFastestLevel : level,
                 raw, window_bits, memory_level, strategy, password, crc_for_crypting,
                 version_made_by, flag_base, zip64);
}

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

// The UTF-8 of a GBK text, cut after the most characters a cell holds, as a C string in
// `text` (which serves cell after cell).
const char* cell_text(std::string_view gbk_text, std::string& text) {
  text.clear();
  append_gbk_as_utf8(gbk_text, text);
  if (text.size() > kCellCharacters) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && ++characters > kCellCharacters) {
        text.resize(at);
        break;
      }
    }
  }
  return text.c_str();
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

bool is_origin(ExportColumn column) {
  return column == ExportColumn::source || column == ExportColumn::parent ||
         column == ExportColumn::depth;
}

// Row i's cells in sheet row r. `origin` is the row's, read once for the row when a column
// needs it.
void write_row(lxw_worksheet* sheet, lxw_row_t r, const ExportRows& rows, std::int32_t i,
               const OriginCells* origin, std::string& text) {
  const KeywordTable& table = rows.table;
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    switch (rows.columns[c]) {
      case ExportColumn::position:
        check(worksheet_write_number(sheet, r, col, static_cast<double>(i) + 1, nullptr));
        break;
      case ExportColumn::keyword:
        check(
            worksheet_write_string(sheet, r, col, cell_text(table.keyword_view(i), text), nullptr));
        break;
      case ExportColumn::count: {
        const CountCell count = table.count_cell(i);
        if (count.is_number) {
          check(worksheet_write_number(sheet, r, col, count.number, nullptr));
        } else if (!count.text.empty()) {
          check(worksheet_write_string(sheet, r, col, cell_text(count.text, text), nullptr));
        }
        break;
      }
      case ExportColumn::depth:
        if (origin->depth > 0) check(worksheet_write_number(sheet, r, col, origin->depth, nullptr));
        break;
      case ExportColumn::source:
      case ExportColumn::parent: {
        const std::string_view cell =
            rows.columns[c] == ExportColumn::source ? origin->source : origin->parent;
        if (!cell.empty())
          check(worksheet_write_string(sheet, r, col, cell_text(cell, text), nullptr));
        break;
      }
    }
  }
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
  const bool origins = std::any_of(rows.columns.begin(), rows.columns.end(), is_origin);
  std::string text;
  for (std::int32_t i = 0; i < count; ++i) {
    const OriginCells origin = origins ? rows.origins.at(rows.table, i) : OriginCells{};
    write_row(sheet, static_cast<lxw_row_t>(i) + 1, rows, i, &origin, text);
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
