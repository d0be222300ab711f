#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/core/export_writer.h"
#include "export/core/xlsx_reader.h"
#include "export/core/xlsx_writer.h"
#include "export/core/zip_reader.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

class TextOut final : public ByteSink {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

std::string workbook(const KeywordTable& table, const WorkbookOptions& options) {
  TextOut out;
  write_workbook(ExportRows{table}, out, options);
  return out.text;
}

std::string sheet_xml(const std::string& book) {
  const ZipArchive zip(book);
  ZipArchive::Stream stream = zip.open("xl/worksheets/sheet1.xml");
  std::string xml(1 << 16, '\0');
  std::size_t size = 0;
  for (std::size_t n; (n = stream.read(xml.data() + size, xml.size() - size)) > 0;) {
    size += n;
    if (size == xml.size()) xml.resize(2 * xml.size());
  }
  xml.resize(size);
  return xml;
}

// A table whose sheet spans many parts of a few KiB: hanzi, numbers, texts to escape at every
// place, a keyword longer than a cell holds, an empty one, a count kept as text, every source.
KeywordTable large_table(std::int32_t rows = 3000) {
  KeywordTable table;
  table.origin_seed = gbk("工具");
  const RowSource sources[] = {RowSource::related, RowSource::suggestion, RowSource::expansion};
  for (std::int32_t i = 0; i < rows; ++i) {
    std::string keyword = gbk("工具箱") + std::to_string(i);
    if (i % 7 == 0) keyword += " & <b>";
    if (i % 11 == 0) keyword = std::string("\x01\r") + keyword + "\x1F";
    if (i % 13 == 0) keyword = " " + keyword + "\t\n";
    table.add_row(keyword, {sources[i % 3], i / 10, 1 + i / 500});
    table.set_count(i, std::to_string(i * 7919));
  }
  std::string longest;
  for (int c = 0; c < 40000; ++c) longest += gbk(c % 2 ? "词" : "关");
  table.add_row(longest, {RowSource::related, 5, 2});
  table.set_count(rows, "4294967296");
  table.add_row("", {RowSource::suggestion, 0, 1});
  return table;
}

// The cells each row should read back as: the UTF-8 texts, cut at a cell's most characters.
std::vector<std::vector<std::string>> expected_cells(const KeywordTable& table) {
  std::vector<std::vector<std::string>> rows = {
      {"序号", "关键词", "百度收录量", "来源", "上级关键词", "层级"}};
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    std::string keyword = gbk_to_utf8(table.keyword(i));
    if (i == 3000) keyword = keyword.substr(0, 32767 * 3);  // three bytes a character
    const RowOrigin origin = table.origin(i);
    rows.push_back({std::to_string(i + 1), keyword, table.count(i),
                    gbk_to_utf8(std::string(source_text(origin.source))),
                    gbk_to_utf8(table.parent_keyword(i)), std::to_string(origin.depth)});
  }
  return rows;
}

std::vector<std::vector<std::string>> cells_of(const std::string& book) {
  std::vector<std::vector<std::string>> rows;
  read_first_sheet(book, [&](std::int64_t, const std::vector<std::string>& cells) {
    rows.push_back(cells);
    rows.back().resize(6);
  });
  return rows;
}

// The sheet cut into parts of any size and deflated by any number of threads is the same
// workbook, byte for byte, and reads back as every cell written (the check sums included).
TEST(WorkbookWriter, ALargeTableReadsBackWhateverTheThreadsAndParts) {
  const KeywordTable table = large_table();
  const std::vector<std::vector<std::string>> expected = expected_cells(table);
  struct Case {
    unsigned threads;
    std::size_t chunk_bytes;
  };
  const Case cases[] = {{0, 4096}, {1, 4096},  {3, 4096},      {8, 4096},
                        {3, 1000}, {4, 40000}, {2, 512 * 1024}};
  const std::string one_thread = workbook(table, {.deflate = {.threads = 0, .chunk_bytes = 4096}});
  const std::string xml = sheet_xml(one_thread);
  ASSERT_GT(xml.size(), 100u * 4096) << "the sheet spans many parts";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.threads << " threads, parts of " << c.chunk_bytes);
    const std::string book =
        workbook(table, {.deflate = {.threads = c.threads, .chunk_bytes = c.chunk_bytes}});
    if (c.chunk_bytes == 4096) {
      EXPECT_EQ(book, one_thread);
    }
    EXPECT_EQ(sheet_xml(book), xml);
    EXPECT_EQ(cells_of(book), expected);
  }
}

// Another program reads the same: Python's zipfile finds every check sum right, openpyxl every
// cell, numbers as numbers.
TEST(WorkbookWriter, AnotherProgramReadsEveryCell) {
  const KeywordTable table = large_table();
  const testing::TempDir dir;
  const std::string path = dir.path() / "t.xlsx";
  std::ofstream(path, std::ios::binary)
      << workbook(table, {.deflate = {.threads = 3, .chunk_bytes = 64 * 1024}});
  const std::string script = dir.path() / "dump.py";
  std::ofstream(script) << "import sys, zipfile, openpyxl\n"
                           "assert zipfile.ZipFile(sys.argv[1]).testzip() is None\n"
                           "book = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                           "for row in book.worksheets[0].iter_rows(values_only=True):\n"
                           "    for v in row:\n"
                           "        t = '' if v is None else ('n%d' % v if isinstance(v, int) "
                           "else 's' + v)\n"
                           "        sys.stdout.buffer.write(t.encode('utf-8') + b'\\0')\n"
                           "    sys.stdout.buffer.write(b'\\n\\0')\n";
  testing::Subprocess python("/usr/bin/python3", {script, path}, {},
                             {"/dev/null", dir.path() / "cells", dir.path() / "python.err"});
  ASSERT_EQ(python.wait(), 0) << python.err();
  std::vector<std::vector<std::string>> read(1);
  const std::string out = python.out();
  for (std::size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1) {
    std::string cell = out.substr(at, end - at);
    if (cell == "\n") {
      read.back().resize(6);
      read.emplace_back();
    } else {
      read.back().push_back(std::move(cell));
    }
  }
  read.pop_back();
  std::vector<std::vector<std::string>> expected = expected_cells(table);
  for (std::size_t r = 0; r < expected.size(); ++r) {
    for (std::size_t c = 0; c < 6; ++c) {
      std::string& cell = expected[r][c];
      if (!cell.empty()) {
        const bool number = r > 0 && (c == 0 || c == 5 || (c == 2 && cell.size() < 10));
        // openpyxl leaves a control character as the sheet writes it.
        std::string shown;
        for (const char ch : cell) {
          char code[8];
          const auto byte = static_cast<unsigned char>(ch);
          std::snprintf(code, sizeof code, "_x%04X_", byte);
          shown += byte < 0x20 && ch != '\t' && ch != '\n' ? std::string(code) : std::string(1, ch);
        }
        cell = (number ? "n" : "s") + shown;
      }
    }
  }
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(read[r], expected[r]) << "row " << r;
}

// A workbook whose sizes would pass what its zip can say is refused, the sheet before it is
// written whole; one that just fits is written. The sheet's inflated size is the largest.
TEST(WorkbookWriter, AWorkbookPastWhatItsZipHoldsIsRefused) {
  const KeywordTable table = large_table();
  const std::string whole = workbook(table, {});
  const std::uint64_t sheet = sheet_xml(whole).size();
  struct Case {
    std::uint64_t limit;
    bool written;
  };
  for (const Case c : {Case{sheet, true}, Case{sheet - 1, false}, Case{sheet / 4, false}}) {
    TextOut out;
    try {
      write_workbook(ExportRows{table}, out, {.max_zip_bytes = c.limit});
      EXPECT_TRUE(c.written) << c.limit;
      EXPECT_EQ(out.text, whole);
    } catch (const FileError& e) {
      EXPECT_FALSE(c.written) << c.limit;
      EXPECT_STREQ(e.what(),
                   "the workbook cannot be written: it would pass 4 GiB, the most its zip "
                   "archive holds");
      if (c.limit < sheet / 2) {
        EXPECT_LT(out.text.size(), whole.size() / 2) << "refused before the sheet is written";
      }
    }
  }
}

// A sheet holds 1,048,576 rows, the header's included: a table of one row more is refused before
// a byte is written.
TEST(WorkbookWriter, ATableOfMoreRowsThanASheetHoldsIsRefused) {
  KeywordTable table;
  for (std::int32_t i = 0; i < 1048576; ++i) table.add_row(std::to_string(i));
  TextOut out;
  try {
    write_workbook(ExportRows{table}, out);
    ADD_FAILURE() << "written";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "a workbook's sheet holds at most 1048575 rows; the table has 1048576");
  }
  EXPECT_EQ(out.text, "");
}

// A sink that fails stops the writing with its error while the threads are busy; none is left
// running.
TEST(WorkbookWriter, ASinkThatFailsStopsTheWritingWithItsError) {
  const KeywordTable table = large_table(40000);
  class Failing final : public ByteSink {
   public:
    explicit Failing(int writes) : writes_(writes) {}
    void write(std::string_view) override {
      if (--writes_ == 0) throw FileError("disk full", 28, "t.xlsx");
    }

   private:
    int writes_;
  };
  for (const int writes : {1, 2, 4}) {
    Failing out(writes);
    try {
      write_workbook(ExportRows{table}, out, {.deflate = {.threads = 4, .chunk_bytes = 1000}});
      ADD_FAILURE() << "written whole";
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), "disk full");
      EXPECT_EQ(e.error(), 28);
    }
  }
}

// The sheet's cells are written in the forms spreadsheets read: numbers, inline texts with
// entities, control characters as "_xHHHH_", whitespace at an end marked kept, no cell for an
// empty text.
TEST(WorkbookWriter, TheSheetWritesEachCellInTheFormSpreadsheetsRead) {
  KeywordTable table;
  table.add_row(gbk("工具 & <b> \"q\""));
  table.set_count(0, "100");
  table.add_row(std::string("\x01\r\ta\n", 5));
  table.add_row("");
  table.set_count(2, "4294967296");
  const ExportColumn columns[] = {ExportColumn::position, ExportColumn::keyword,
                                  ExportColumn::count};
  TextOut out;
  write_workbook(ExportRows{table, table_origins(), columns}, out);
  const std::string xml = sheet_xml(out.text);
  const std::string rows =
      "<dimension ref=\"A1:C4\"/>"
      "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>序号</t></is></c><c r=\"B1\" "
      "t=\"inlineStr\"><is><t>关键词</t></is></c><c r=\"C1\" "
      "t=\"inlineStr\"><is><t>百度收录量</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>工具 &amp; "
      "&lt;b&gt; \"q\"</t></is></c><c r=\"C2\"><v>100</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\" t=\"inlineStr\"><is><t "
      "xml:space=\"preserve\">_x0001__x000D_\ta\n</t></is></c><c r=\"C3\"><v>0</v></c></row>"
      "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"C4\" "
      "t=\"inlineStr\"><is><t>4294967296</t></is></c></row></sheetData>";
  EXPECT_NE(xml.find(rows), std::string::npos) << xml;
}

}  // namespace
}  // namespace vantorel
