#include "export/core/export_writer.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "mining/core/table_columns.h"
#include "mining/core/table_sort.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// The second row gets no count on purpose: it has to export as 0.
KeywordTable two_rows() {
  KeywordTable table;
  table.add_row(gbk("工具"));
  table.set_count(0, "100");
  table.add_row(gbk("工具箱"));
  return table;
}

TEST(ExportText, ThreeFormsByteForByte) {
  const KeywordTable table = two_rows();
  const std::string header = gbk("序号,关键词,百度收录量\r\n");
  const std::string rows = gbk("1,工具,100\r\n2,工具箱,0\r\n");
  EXPECT_EQ(export_text(table, ExportFormat::txt), rows);
  EXPECT_EQ(export_text(table, ExportFormat::txt_header), header + rows);
  EXPECT_EQ(export_text(table, ExportFormat::csv), header + rows);

  // With no rows the plain form is an empty string, while CSV still writes its header line.
  const KeywordTable empty;
  EXPECT_EQ(export_text(empty, ExportFormat::txt), "");
  EXPECT_EQ(export_text(empty, ExportFormat::csv), header);
}

TEST(ExportText, CsvQuotesFieldsThatWouldSplitAndTxtKeepsThem) {
  const struct {
    std::string keyword;
    std::string csv_field;
  } cases[] = {
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\r\nbreak", "\"line\r\nbreak\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"plain words", "plain words"},
      {gbk("工具，全角逗号"), gbk("工具，全角逗号")},  // no ASCII comma: unquoted
      // Longer than the formatter's buffer, and twice as long again once quoted.
      {std::string(70000, '"'), '"' + std::string(140000, '"') + '"'},
  };
  for (const auto& c : cases) {
    KeywordTable table;
    table.add_row(c.keyword);
    EXPECT_EQ(export_text(table, ExportFormat::csv),
              table_header_line() + "\r\n1," + c.csv_field + ",0\r\n")
        << c.keyword;
    EXPECT_EQ(export_text(table, ExportFormat::txt), "1," + c.keyword + ",0\r\n");
  }
}

TEST(ExportText, NumbersRowsByPositionAfterADeletion) {
  KeywordTable table;
  for (int i = 1; i <= 10; ++i) table.add_row(std::string("k").append(std::to_string(i)));
  // The index is zero-based, so this removes k5. The rows behind it move up one: k6 is then
  // numbered 5 and k10 is numbered 9.
  table.delete_row(4);
  const std::string text = export_text(table, ExportFormat::txt);
  EXPECT_TRUE(text.ends_with("\r\n9,k10,0\r\n")) << text;
  EXPECT_NE(text.find("5,k6,0\r\n"), std::string::npos);
}

// Rows with the keywords and counts given, added in that order.
KeywordTable table_of(const std::vector<std::pair<std::string, std::string>>& rows) {
  KeywordTable table;
  for (const auto& [keyword, count] : rows) {
    table.add_row(keyword);
    // The row just added is the last one, so its index is the new row count minus one.
    table.set_count(table.row_count() - 1, count);
  }
  return table;
}

// After a sort the rows' keywords lie scattered in the table's storage; the export must not
// care: a sorted table writes what a table built in that order writes.
TEST(ExportText, SortedTableWritesWhatATableBuiltInThatOrderWrites) {
  std::vector<std::pair<std::string, std::string>> rows = {
      {"a,b", "7"},
      {"say \"hi\"", "3"},
      {"line\r\nbreak", "12"},
      {gbk("工具，全角逗号"), "5"},
      {"", "9"},
      {"seo" + gbk("工具"), "8"},
      {"SEO" + gbk("工具"), "2"},  // kept apart from the seen set's copy: other letter case
      {gbk("工具"), "1,000"},      // a count that is no plain number, quoted in CSV
      {gbk("工具箱"), "00042"},
      {gbk("词"), "4294967296"},  // beyond 32 bits
  };
  // Enough ordinary rows that the reads run well ahead of the one being written, and that
  // the table is formatted in several pieces.
  std::uint64_t state = 1;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::string keyword = gbk("长尾关键词") + std::to_string(i);
    if (i % 97 == 0) keyword.append(",\"");
    rows.emplace_back(keyword, std::to_string(state >> 40));
  }

  KeywordTable sorted = table_of(rows);
  ASSERT_TRUE(sortlist(sorted, 2, 1, true));
  std::vector<std::pair<std::string, std::string>> in_sorted_order;
  for (std::int32_t i = 0; i < sorted.row_count(); ++i) {
    in_sorted_order.emplace_back(sorted.keyword(i), sorted.count(i));
  }
  ASSERT_NE(in_sorted_order, rows) << "the sort should have moved rows";
  const KeywordTable built = table_of(in_sorted_order);

  testing::TempDir temp;
  for (const ExportFormat format :
       {ExportFormat::txt, ExportFormat::txt_header, ExportFormat::csv}) {
    const std::string text = export_text(sorted, format);
    EXPECT_TRUE(text == export_text(built, format)) << static_cast<int>(format);
    write_export_file(temp / "sorted", sorted, format);
    EXPECT_TRUE(read_file(temp / "sorted") == text) << static_cast<int>(format);
    if (format == ExportFormat::csv) {
      EXPECT_NE(text.find(",\"a,b\",7\r\n"), std::string::npos);
      EXPECT_NE(text.find(",\"1,000\"\r\n"), std::string::npos);
    }
  }
}

// The lines as plainly made as can be, to hold the quick formatter to.
std::string plain_lines(const std::vector<std::pair<std::string, std::string>>& rows, bool quote) {
  std::string text;
  const auto field = [&](const std::string& f) {
    if (!quote || f.find_first_of(",\"\r\n") == std::string::npos) return f;
    std::string quoted = "\"";
    for (const char c : f) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text +=
        std::to_string(i + 1) + "," + field(rows[i].first) + "," + field(rows[i].second) + "\r\n";
  }
  return text;
}

// Keywords of every length up to past a few words, with a byte to quote for (or a blank, which
// needs none) at each place; counts of every number of digits, at both ends; positions past
// 9, 99, 999, 9999 and through several formatting pieces. Written to a file and as text.
TEST(ExportText, EveryLengthOfFieldAndNumberAsPlainlyMade) {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::string counts[] = {"0",          "1",         "9",          "10",         "99",
                                "100",        "12345",     "999999",     "1000000",    "99999999",
                                "100000000",  "999999999", "1000000000", "2147483647", "2147483648",
                                "4294967296", "007",       "",           "1,000",      "12\"3"};
  std::size_t next_count = 0;
  for (int round = 0; rows.size() < 30000; ++round) {
    for (std::size_t length = 0; length <= 40; ++length) {
      for (const char odd : {',', '"', '\r', '\n', ' ', '+', '-'}) {
        std::string keyword;
        for (std::size_t b = 0; b < length; ++b) keyword += gbk("词")[b % 2];
        if (length > 0) keyword[(round * 7 + length) % length] = odd;
        rows.emplace_back(keyword, counts[next_count++ % std::size(counts)]);
      }
    }
  }
  const KeywordTable table = table_of(rows);
  const std::string header = table_header_line() + "\r\n";
  testing::TempDir temp;
  for (const auto& [format, expected] :
       {std::pair{ExportFormat::txt, plain_lines(rows, false)},
        std::pair{ExportFormat::txt_header, header + plain_lines(rows, false)},
        std::pair{ExportFormat::csv, header + plain_lines(rows, true)}}) {
    const std::string text = export_text(table, format);
    EXPECT_TRUE(text == expected) << static_cast<int>(format) << ": " << text.size()
                                  << " bytes, expected " << expected.size();
    write_export_file(temp / "out", table, format);
    EXPECT_TRUE(read_file(temp / "out") == expected) << static_cast<int>(format);
  }
}

// Keeps what it is given and fails, as a full disk does, at its call number fail_at (from 1; 0:
// never); notes a call made while another is still in it.
class CheckingSink final : public ByteSink {
 public:
  explicit CheckingSink(int fail_at = 0) : fail_at_(fail_at) {}
  void write(std::string_view bytes) override {
    if (inside_.exchange(true)) overlapped = true;
    std::this_thread::yield();  // room for another thread to come in, were it let
    const bool failing = ++calls == fail_at_;
    if (!failing) text.append(bytes);
    inside_.store(false);
    if (failing) throw FileError("Cannot create file. No space left on device", ENOSPC);
  }

  std::string text;
  int calls = 0;
  bool overlapped = false;

 private:
  const int fail_at_;
  std::atomic<bool> inside_{false};
};

// The calling thread kept to its first `cores` cores (0: all it had) until the end of scope:
// the export's threads are as many as the cores it may use.
class CoreLimit {
 public:
  explicit CoreLimit(unsigned cores) {
    EXPECT_EQ(::sched_getaffinity(0, sizeof before_, &before_), 0);
    cpu_set_t kept;
    CPU_ZERO(&kept);
    unsigned left = cores == 0 ? CPU_SETSIZE : cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && left > 0; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &kept);
        --left;
      }
    }
    EXPECT_EQ(::sched_setaffinity(0, sizeof kept, &kept), 0);
  }
  ~CoreLimit() { ::sched_setaffinity(0, sizeof before_, &before_); }
  CoreLimit(const CoreLimit&) = delete;
  CoreLimit& operator=(const CoreLimit&) = delete;

 private:
  cpu_set_t before_;
};

// Rows enough for many formatting pieces.
std::vector<std::pair<std::string, std::string>> many_rows() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < 150000; ++i) {
    rows.emplace_back(gbk("词") + std::to_string(i) + (i % 1000 == 0 ? "," : ""),
                      std::to_string(i * 7919 % 100003));
  }
  return rows;
}

// Pieces are formatted on as many threads as there are cores to use; the sink still gets the
// file's bytes in order, one call at a time.
TEST(WriteRows, SinkGetsTheLinesInOrderOneCallAtATime) {
  const auto rows = many_rows();
  const KeywordTable table = table_of(rows);
  const std::string expected = table_header_line() + "\r\n" + plain_lines(rows, true);
  for (const unsigned cores : {1u, 2u, 0u}) {
    const CoreLimit limit(cores);
    CheckingSink sink;
    write_rows(ExportRows{table}, export_form(ExportFormat::csv), sink);
    EXPECT_GT(sink.calls, 3) << cores << " cores: the rows should come in several pieces";
    EXPECT_FALSE(sink.overlapped) << cores << " cores";
    EXPECT_TRUE(sink.text == expected) << cores << " cores: " << sink.text.size() << " bytes";
  }
}

// A write that fails at the header, at the first piece, in the middle or at the last piece
// ends the export with its error; nothing is written after it and what came before is the
// file's start.
TEST(WriteRows, AFailedWriteStopsTheExportWithItsError) {
  const KeywordTable table = table_of(many_rows());
  const ExportForm& form = export_form(ExportFormat::csv);
  CheckingSink whole;
  write_rows(ExportRows{table}, form, whole);
  for (const unsigned cores : {1u, 2u, 0u}) {
    const CoreLimit limit(cores);
    for (const int fail_at : {1, 2, whole.calls / 2, whole.calls}) {
      CheckingSink sink(fail_at);
      try {
        write_rows(ExportRows{table}, form, sink);
        ADD_FAILURE() << cores << " cores, call " << fail_at << ": no error";
      } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOSPC);
      }
      EXPECT_EQ(sink.calls, fail_at) << cores << " cores";
      EXPECT_FALSE(sink.overlapped) << cores << " cores";
      EXPECT_TRUE(whole.text.starts_with(sink.text)) << cores << " cores, call " << fail_at;
    }
  }
}

// The extension is added even when the name already ends in it, and both text forms share .txt.
TEST(ExportFileName, AlwaysAppendsTheExtension) {
  EXPECT_EQ(export_file_name("out", ExportFormat::csv), "out.csv");
  EXPECT_EQ(export_file_name("out.csv", ExportFormat::csv), "out.csv.csv");
  EXPECT_EQ(export_file_name("out.txt", ExportFormat::txt), "out.txt.txt");
  EXPECT_EQ(export_file_name("out", ExportFormat::txt_header), "out.txt");
}

struct WriteFileTest : ::testing::Test {
  testing::TempDir temp;
  // Initialised from temp, so temp has to stay declared above it: members are initialised in
  // declaration order.
  const std::filesystem::path dir = temp.path();
  // Binary mode keeps CR LF as written. A file that cannot be opened also reads as an empty
  // string, so an expected empty content needs files_in_dir beside it to show that the file
  // exists.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Counts direct entries of any kind, folders included, without descending into them.
  std::size_t files_in_dir() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
  }
};

TEST_F(WriteFileTest, ReplacesAnExistingFileWholeAndLeavesNothingElse) {
  const std::string path = (dir / "out.csv").string();
  // The first content is the longer one, so that an overwrite without truncation would leave its
  // tail behind and be noticed.
  write_file_replacing(path, "first version, longer than the second\r\n");
  write_file_replacing(path, "second\r\n");
  EXPECT_EQ(read(path), "second\r\n");
  write_file_replacing(path, "");
  EXPECT_EQ(read(path), "");
  EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(WriteFileTest, AnExportFileReplacesTheOldOneAndAFolderIsRefused) {
  const std::string path = (dir / "out.csv").string();
  write_export_file(path, two_rows(), ExportFormat::csv);
  EXPECT_EQ(read(path), gbk("序号,关键词,百度收录量\r\n1,工具,100\r\n2,工具箱,0\r\n"));
  write_export_file(path, KeywordTable(), ExportFormat::txt);
  EXPECT_EQ(read(path), "");
  try {
    write_export_file(dir.string(), two_rows(), ExportFormat::csv);
    FAIL() << "a folder was written";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir.string() + "\". Is a directory");
  }
  EXPECT_EQ(files_in_dir(), 1u);
}

TEST_F(WriteFileTest, FailureNamesTheFileAndTheReasonAndKeepsTheOldFile) {
  const std::string blocker = (dir / "not-a-folder").string();
  write_file_replacing(blocker, "old");
  try {
    // A plain file stands where the path needs a folder, which makes the system report "Not a
    // directory".
    write_file_replacing(blocker + "/out.csv", "new");
    FAIL() << "writing under a plain file should fail";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + blocker + "/out.csv\". Not a directory");
  }
  EXPECT_THROW(write_file_replacing((dir / "missing" / "out.csv").string(), "x"), FileError);
  EXPECT_EQ(read(blocker), "old");
  // One entry means that neither failed write left a partial file and that the missing folder was
  // not created.
  EXPECT_EQ(files_in_dir(), 1u);
}

}  // namespace
}  // namespace vantorel
