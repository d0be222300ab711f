// vantorel-cli merge as a user runs it: tables of every form the export writes made one, its
// workbook read back by another program (openpyxl) and compared cell by cell with its CSV, and
// the exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "export/core/export_writer.h"
#include "export/core/table_file.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun run_cli(const testing::TempDir& dir, const std::vector<std::string>& args) {
  testing::Subprocess cli(VANTOREL_CLI, args, {}, {"/dev/null", dir / "stdout", dir / "stderr"});
  const int status = cli.wait();
  return {status, cli.out(), cli.err()};
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A crawl's table: a related search of the seed, a suggestion whose keyword needs quotes, an
// expansion's row.
KeywordTable crawl_table(const std::string& first, const std::string& count) {
  KeywordTable table;
  table.origin_seed = gbk("工具");
  table.add_row(gbk(first), {RowSource::related, 0, 1});
  table.set_count(0, count);
  table.add_row(gbk("工具箱,\"小\""), {RowSource::suggestion, 1, 2});
  table.add_row(gbk("工具d大全"), {RowSource::expansion, -3, 1});
  table.set_count(2, "7");
  return table;
}

// Every input form merged: the same three keywords in each (their first spelling in the first
// table), each table's count for the first keyword larger than the last.
TEST(MergeCli, TablesOfEveryFormMergeIntoOne) {
  const testing::TempDir dir;
  std::vector<std::string> args = {"merge"};
  int n = 0;
  for (const ExportForm* form : export_forms()) {
    const std::string first = n == 0 ? "Tools工具" : "tools工具";
    const std::string path = dir / (std::to_string(n) + std::string(form->extension));
    write_export_file(path, crawl_table(first, std::to_string(10 * (n + 1))), *form);
    args.push_back(path);
    ++n;
  }
  args.insert(args.end(), {"--out", dir / "merged.csv", "--format", "full-csv"});
  const CliRun run = run_cli(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_text(dir / "merged.csv"),
            gbk("序号,关键词,百度收录量,来源,上级关键词,层级\r\n"
                "1,Tools工具,60,,,\r\n"  // the first table, the CSV, has no origin
                "2,\"工具箱,\"\"小\"\"\",0,,,\r\n"
                "3,工具d大全,7,,,\r\n"));
}

// The merged workbook, read by openpyxl, holds the cells of the merged detailed CSV: numbers
// where the CSV has row numbers, counts and depths, texts elsewhere, nothing where it is empty.
TEST(MergeCli, TheWorkbookReadByAnotherProgramHoldsTheCsvsCells) {
  const testing::TempDir dir;
  KeywordTable table = crawl_table("工具 & <箱>", "4294967296");  // a count kept as text
  table.add_row(gbk("旧行"));
  write_export_file(dir / "in.csv", table, export_form(ExportFormat::full_csv));
  for (const char* format : {"xlsx", "full-csv"}) {
    const CliRun run = run_cli(dir, {"merge", dir / "in.csv", "--out",
                                     dir / (std::string("out.") + format), "--format", format});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  write_text(dir / "dump.py",
             "import sys, zipfile, openpyxl\n"
             "# Every check sum right; deflated at the fastest level (flag bits 1 and 2).\n"
             "archive = zipfile.ZipFile(sys.argv[1])\n"
             "assert archive.testzip() is None\n"
             "for entry in archive.infolist():\n"
             "    assert entry.flag_bits & 6 == 6, entry.filename\n"
             "book = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
             "assert len(book.worksheets) == 1\n"
             "for row in book.worksheets[0].iter_rows(values_only=True):\n"
             "    cells = []\n"
             "    for v in row:\n"
             "        if v is None: cells.append('-')\n"
             "        elif isinstance(v, (int, float)): cells.append('n' + str(int(v)))\n"
             "        else: cells.append('s' + v)\n"
             "    sys.stdout.buffer.write(('\\t'.join(cells) + '\\n').encode('utf-8'))\n");
  // Debian's Python, with its python3-openpyxl.
  testing::Subprocess python("/usr/bin/python3", {dir / "dump.py", dir / "out.xlsx"}, {},
                             {"/dev/null", dir / "cells", dir / "python.err"});
  ASSERT_EQ(python.wait(), 0) << python.err();
  std::istringstream sheet(python.out());

  // The CSV's fields, split as the readers split them.
  const std::string csv = read_text(dir / "out.full-csv");
  const TableFile rows = read_table(csv, "out.csv");
  ASSERT_EQ(rows.rows.size(), 4u);
  std::string line;
  ASSERT_TRUE(std::getline(sheet, line));
  EXPECT_EQ(line, "s序号\ts关键词\ts百度收录量\ts来源\ts上级关键词\ts层级");
  std::size_t i = 0;
  for (const TableFileRow& row : rows.rows) {
    ASSERT_TRUE(std::getline(sheet, line)) << "row " << i;
    const bool count_is_number = row.count.size() < 10;
    std::string expected = "n" + std::to_string(i + 1) + "\ts" + gbk_to_utf8(row.keyword) + "\t" +
                           (count_is_number ? "n" : "s") + row.count + "\t";
    if (row.source == RowSource::unknown) {
      expected += "-\t-\t-";
    } else {
      expected += "s" + gbk_to_utf8(std::string(source_text(row.source))) + "\ts" +
                  gbk_to_utf8(row.parent) + "\tn" + std::to_string(row.depth);
    }
    // openpyxl gives trailing empty cells of a row as None too.
    EXPECT_EQ(line, expected) << "row " << i;
    ++i;
  }
  EXPECT_FALSE(std::getline(sheet, line)) << line;
}

TEST(MergeCli, ExitStatusesSayWhatWentWrong) {
  const testing::TempDir dir;
  write_text(dir / "good.txt", "1,a,0\r\n");
  write_text(dir / "bad.csv", gbk("序号,关键词,百度收录量\r\n1,\"a,0\r\n"));
  std::filesystem::create_directory(dir / "folder");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string said;  // in stderr, or stdout for --help
  } cases[] = {
      {{"merge", "--help"}, 0, "usage: vantorel-cli merge TABLE... --out FILE"},
      {{"merge", "--out", dir / "o.csv"}, 1, "no table to merge"},
      {{"merge", dir / "good.txt"}, 1, "--out is needed"},
      {{"merge", dir / "good.txt", "--out"}, 1, "--out needs a file name"},
      {{"merge", dir / "good.txt", "--out", dir / "o", "--format", "xls"},
       1,
       "--format must be csv, txt, txt-header, full-csv, csv-utf8 or xlsx"},
      {{"merge", dir / "good.txt", "--out", dir / "o", "--out", dir / "p"},
       1,
       "--out is given twice"},
      {{"merge", dir / "good.txt", "--out", dir / "o", "--fast"}, 1, "unknown option --fast"},
      {{"merge", dir / "good.txt", "--out", dir / "folder"}, 1, "folder"},
      {{"merge", dir / "missing.txt", "--out", dir / "o"}, 2, "missing.txt"},
      {{"merge", dir / "good.txt", dir / "bad.csv", "--out", dir / "o"},
       2,
       "bad.csv': line 2: a quoted field is never closed"},
  };
  for (const auto& c : cases) {
    const CliRun run = run_cli(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.said;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos) << c.said << "\n"
                                                                                   << run.err;
  }
  // Nothing was written by a refused merge.
  EXPECT_FALSE(std::filesystem::exists(dir / "o"));
  // The output may be one of the tables: all are read first.
  write_text(dir / "same.txt", "1,b,3\r\n");
  EXPECT_EQ(run_cli(dir, {"merge", dir / "same.txt", dir / "good.txt", "--out", dir / "same.txt",
                          "--format", "txt"})
                .status,
            0);
  EXPECT_EQ(read_text(dir / "same.txt"), "1,b,3\r\n2,a,0\r\n");
}

}  // namespace
}  // namespace vantorel
