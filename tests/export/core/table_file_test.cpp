/*
 * Checks reading an exported keyword table back, and the refusal of input that is damaged,
 * malformed or over a limit. The first tests write a small KeywordTable to bytes in memory and
 * compare what read_table or read_first_sheet returns with the table itself. The later ones
 * assemble CSV text and zip archives by hand, because they need shapes such as a false check sum
 * or a shared text table. Refusals arrive as TableReadError, and the table of cases compares the
 * whole message, so rewording a reason means changing its case here.
 */
#include "export/core/table_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/core/export_writer.h"
#include "export/core/xlsx_reader.h"
#include "support/zip_maker.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::make_zip;
using testing::ZipEntry;

// Four rows, read back by two tests: plain hanzi, a comma with quotes, an ASCII letter between
// hanzi, and a text that looks like a workbook escape. The second and fourth get no count and are
// expected to read back as "0"; the fourth gets no origin either.
KeywordTable table_with_origins() {
  KeywordTable table;
  table.origin_seed = gbk("工具");
  table.add_row(gbk("工具箱"), {RowSource::related, 0, 1});
  table.set_count(0, "100");
  table.add_row(gbk("工具箱,\"小\""), {RowSource::suggestion, 1, 2});
  table.add_row(gbk("工具d大全"), {RowSource::expansion, -3, 1});
  table.set_count(2, "4294967296");  // no number the table packs: kept as text
  // In a workbook "_x0041_" is the escape for "A", so this keyword survives the round trip only if
  // the writer escapes the text itself.
  table.add_row(gbk("旧行 A_x0041_"));
  return table;
}

// Every form the export writes reads back as the rows it was written from, and as its own form;
// the origin where the form holds it.
TEST(TableFile, EveryFormReadsBackAsWritten) {
  const KeywordTable table = table_with_origins();
  for (const ExportForm* form : export_forms()) {
    const std::string bytes = export_text(table, *form);
    const TableFile file = read_table(bytes, export_file_name("t", *form));
    // Both sides are pointers: the reader has to return the very entry of export_forms(), not an
    // equal copy.
    EXPECT_EQ(file.form, form) << form->name;
    // A form is expected to keep the origin when origin_columns or write is set. From the other
    // forms the rows must come back with the defaults checked below: unknown source, empty parent
    // and depth 0.
    const bool origin = form->origin_columns || form->write;
    EXPECT_EQ(file.has_origin, origin) << form->name;
    // Fatal on a mismatch, since the loop below indexes four rows.
    ASSERT_EQ(file.rows.size(), 4u) << form->name;
    for (std::int32_t i = 0; i < 4; ++i) {
      const TableFileRow& row = file.rows[static_cast<std::size_t>(i)];
      EXPECT_EQ(row.keyword, table.keyword(i)) << form->name << " row " << i;
      EXPECT_EQ(row.count, table.count(i)) << form->name << " row " << i;
      EXPECT_EQ(row.source, origin ? table.origin(i).source : RowSource::unknown) << form->name;
      EXPECT_EQ(row.parent, origin ? table.parent_keyword(i) : "") << form->name;
      EXPECT_EQ(row.depth, origin ? table.origin(i).depth : 0) << form->name;
    }
  }
}

TEST(TableFile, TheWorkbookHoldsTheColumnsAskedForAndNumbersAsNumbers) {
  const KeywordTable table = table_with_origins();
  const ExportColumn columns[] = {ExportColumn::keyword, ExportColumn::count, ExportColumn::depth};
  const std::string book =
      export_text(ExportRows{table, table_origins(), columns}, *export_form_named("xlsx"));
  std::vector<std::vector<std::string>> rows;
  read_first_sheet(
      book, [&](std::int64_t, const std::vector<std::string>& cells) { rows.push_back(cells); });
  // The header is delivered as a row like the others. The last row has two cells, not three: its
  // missing depth is at the end, and the reader does not pad the row.
  const std::vector<std::vector<std::string>> expected = {
      {"关键词", "百度收录量", "层级"}, {"工具箱", "100", "1"}, {"工具箱,\"小\"", "0", "2"},
      {"工具d大全", "4294967296", "1"}, {"旧行 A_x0041_", "0"},  // no depth: no cell
  };
  EXPECT_EQ(rows, expected);
  // Five sheet rows less the header make four, and read_table accepts the sheet although it has no
  // position column.
  EXPECT_EQ(read_table(book, "t.xlsx").rows.size(), 4u);
}

// The rows go in as they are, unescaped, so a case can pass XML that is cut short.
std::string sheet(const std::string& rows) {
  return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
         "spreadsheetml/2006/main\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}
const std::string kSheetName = "xl/worksheets/sheet1.xml";
// Names one column only, so a data row with a cell in column B is already wider than its header.
const std::string kHeaderRow =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>关键词</t></is></c></row>";

// A workbook saved by a spreadsheet keeps its texts in a shared table; those are read too.
TEST(TableFile, AWorkbookWithSharedTextsReads) {
  // A cell of type "s" holds an index into the shared texts. Index 2 is made of two runs, which
  // are joined and unescaped to 工具&, while the phonetic text in rPh is left out. The row numbers
  // jump from 1 to 3.
  const std::string book =
      make_zip({{kSheetName, sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" "
                                   "t=\"s\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\" "
                                   "t=\"s\"><v>2</v></c><c r=\"B3\"><v>12</v></c></row>")},
                {"xl/sharedStrings.xml",
                 "<sst><si><t>关键词</t></si><si><t>百度收录量</t></si><si><r><t>工</t></r><r><t>"
                 "具&amp;</t></r><rPh><t>gong</t></rPh></si></sst>"}});
  const TableFile file = read_table(book, "t.xlsx");
  // The gap at row 2 must not turn into an empty row.
  ASSERT_EQ(file.rows.size(), 1u);
  EXPECT_EQ(file.rows[0].keyword, gbk("工具&"));
  EXPECT_EQ(file.rows[0].count, "12");
  EXPECT_FALSE(file.has_origin);
}

// Files that are no table the export writes, damaged or made to cost the reader: each is
// refused with the reason, nothing read past the limits.
TEST(TableFile, HostileFilesAreRefusedWithTheReason) {
  const std::string csv = gbk("序号,关键词,百度收录量\r\n");
  const std::string full = gbk("序号,关键词,百度收录量,来源,上级关键词,层级\r\n");
  const std::string bom = "\xEF\xBB\xBF";
  // Over the 1000 bytes that the small limits allow a field, yet the file around it stays under
  // their 4096, so it is the field limit that refuses it.
  const std::string huge_row(2000, 'x');
  // The entity b would expand to forty letters through a; the expected reason names the
  // declaration, not the text it expands to.
  const std::string with_doctype =
      "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
      "<worksheet><sheetData>" +
      kHeaderRow + "<row r=\"2\"><c t=\"inlineStr\"><is><t>&b;</t></is></c></row>" +
      "</sheetData></worksheet>";
  ZipEntry long_entry{kSheetName, sheet(kHeaderRow)};
  long_entry.said_size = 10;
  ZipEntry bad_sum{kSheetName, sheet(kHeaderRow)};
  bad_sum.said_crc = 1;
  // Bit 0 of a zip entry's flags marks it as encrypted.
  ZipEntry locked{kSheetName, sheet(kHeaderRow)};
  locked.flags = 1;
  std::string cut_zip = make_zip({{kSheetName, sheet(kHeaderRow)}});
  // The first block's type made the one deflate does not have (its data starts after the
  // 30-byte header and the name).
  cut_zip[30 + kSheetName.size()] = static_cast<char>(cut_zip[30 + kSheetName.size()] | 0x06);
  const TableFileLimits small{.max_file_bytes = 4096, .max_rows = 2, .max_field_bytes = 1000};
  const struct {
    std::string name;
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"t.csv", csv + "1,\"abc,0\r\n", "line 2: a quoted field is never closed"},
      {"t.csv", csv + "1,a\"b,0\r\n", "line 2: a quote inside a field"},
      {"t.csv", csv + "1,\"a\"x,0\r\n", "line 2: text after a quoted field"},
      {"t.csv", csv + "1,a,0\rx\r\n", "line 2: a lone CR"},
      {"t.csv", csv + "x,a,0\r\n", "line 2: the row number is no whole number"},
      {"t.csv", csv + "1,,0\r\n", "line 2: the row has no keyword"},
      {"t.csv", csv + "1,a,\r\n", "line 2: the row has no result count"},
      {"t.csv", csv + "1,a,0\r\n2,b,0,9\r\n", "line 3: the row has 4 fields, not 3"},
      {"t.csv", csv + "1,\"a\r\nb\",0\r\n2,c\r\n", "line 4: the row has 2 fields, not 3"},
      {"t.txt", "1,a\r\n", "line 1: the row has fewer than 3 fields"},
      {"t.txt", "abc\r\n", "line 1: the row has fewer than 3 fields"},
      {"t.csv", full + "1,a,0," + gbk("别的") + ",p,1\r\n",
       "line 2: the source is none the export writes"},
      {"t.csv", full + "1,a,0,,p,x\r\n", "line 2: the depth is no whole number from 1"},
      {"t.csv", full + "1,a,0,,p,0\r\n", "line 2: the depth is no whole number from 1"},
      {"t.csv", full + "1,a,0,,p,99999999999\r\n", "line 2: the depth is no whole number from 1"},
      {"t.csv", bom + gbk_to_utf8(csv) + "1,\xFF,0\r\n",
       "a file that starts as UTF-8 holds bytes that are no UTF-8"},
      {"t.csv", bom + "a,b,c\r\n", "line 1: not the header line of the UTF-8 CSV"},
      {"t.csv", csv + "1," + huge_row + ",0\r\n", "line 2: a field longer than the limit"},
      {"t.txt", "1,a,0\r\n2,b,0\r\n3,c,0\r\n", "line 3: more rows than the limit"},
      {"t.csv", std::string(5000, 'x'), "larger than the limit"},
      {"t.xlsx", "PK\x03\x04", "the workbook is too short to be a zip archive"},
      {"t.xlsx", "PK\x03\x04" + std::string(40, '\0'), "the workbook has no zip directory"},
      {"t.xlsx", make_zip({{"other.xml", "<a/>"}}), "the workbook has no sheet"},
      {"t.xlsx", make_zip({long_entry}),
       "the workbook has an entry longer than its directory says"},
      {"t.xlsx", make_zip({bad_sum}), "the workbook has an entry that fails its check sum"},
      {"t.xlsx", make_zip({locked}), "the workbook holds an encrypted entry"},
      {"t.xlsx", cut_zip, "the workbook holds damaged compressed data"},
      {"t.xlsx", make_zip({{kSheetName, with_doctype}}), "the workbook declares a document type"},
      {"t.xlsx", make_zip({{kSheetName, sheet("<row r=\"1\"><c>")}}),
       "the workbook holds no well-formed XML in xl/worksheets/sheet1.xml"},
      {"t.xlsx", make_zip({{kSheetName, sheet(kHeaderRow + "<row r=\"1\"></row>")}}),
       "the workbook holds its rows out of order"},
      {"t.xlsx", make_zip({{kSheetName, sheet("<row r=\"1\"><c r=\"ZZ1\"><v>1</v></c></row>")}}),
       "the workbook holds more columns than the limit"},
      {"t.xlsx", make_zip({{kSheetName, sheet("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>")}}),
       "the workbook holds a cell out of its row"},
      {"t.xlsx", make_zip({{kSheetName, sheet("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>")}}),
       "the workbook refers to a shared text it does not hold"},
      {"t.xlsx", make_zip({{kSheetName, sheet("<row r=\"1\"><c><v>x</v></c></row>")}}),
       "the workbook holds a number cell that is no number"},
      {"t.xlsx",
       make_zip({{kSheetName, sheet("<row r=\"1\"><c t=\"inlineStr\"><is><t>别的</t>"
                                    "</is></c></row>")}}),
       "line 1: the header row names a column the export does not write, or twice"},
      {"t.xlsx", make_zip({{kSheetName, sheet("<row r=\"2\"><c><v>1</v></c></row>")}}),
       "line 2: the sheet does not start with its header row"},
      {"t.xlsx",
       make_zip({{kSheetName, sheet(kHeaderRow + "<row r=\"2\"><c r=\"B2\"><v>1</v>"
                                                 "</c></row>")}}),
       "line 2: the row has more cells than the header"},
      {"t.xlsx", make_zip({{kSheetName, sheet("")}}), "the workbook's sheet has no header row"},
  };
  for (const auto& c : cases) {
    // The wording of a reason picks the limits: one that contains "limit" runs under the small
    // ones, the rest under the defaults. The conditional yields a temporary, which the const
    // reference keeps alive until the end of the iteration.
    const TableFileLimits& limits =
        c.reason.find("limit") != std::string::npos ? small : TableFileLimits{};
    try {
      read_table(c.bytes, c.name, limits);
      ADD_FAILURE() << "read: " << c.reason;
    } catch (const TableReadError& e) {
      // An exception of another type is not caught here, so it fails the test and the cases after
      // it do not run.
      EXPECT_EQ(e.what(), c.reason);
    }
  }
}

TEST(TableFile, AZipOfTooManyEntriesOrTooLargeAnEntryIsRefusedBeforeItIsInflated) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 5; ++i) entries.push_back({"e" + std::to_string(i), "x"});
  const std::string many = make_zip(entries);
  // The entry limit is inclusive, and the constructor enforces it: five entries fail under 4 and
  // pass under 5.
  EXPECT_THROW(ZipArchive(many, ZipLimits{.max_entries = 4}), TableReadError);
  EXPECT_NO_THROW(ZipArchive(many, ZipLimits{.max_entries = 5}));
  // A bomb: a megabyte of zeros deflates to about a kilobyte.
  const std::string bomb = make_zip({{kSheetName, std::string(1 << 20, '\0')}});
  // The single entry passes the count, so construction succeeds. Its 1,048,576 bytes are sixteen
  // times the 65,536 allowed, and open refuses it before anything is read from a stream.
  const ZipArchive archive(bomb, ZipLimits{.max_entries = 4, .max_entry_bytes = 1 << 16});
  EXPECT_THROW(archive.open(kSheetName), TableReadError);
}

}  // namespace
}  // namespace vantorel
