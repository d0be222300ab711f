/*
 * Exercises the keyword table on its own, with no crawl around it: numbering, the seen set,
 * deletion, the joined row text and the storage of counts. Tests fill a fresh table through
 * add_row and read it back by index, by serial or as text. Two numbers are kept apart: a row's
 * serial, which a deletion elsewhere leaves alone, and its position, which closes up when a row
 * above it goes. The seen set outlives both delete_row and remove_all_rows.
 */
#include "mining/core/keyword_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/core/table_columns.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

std::vector<std::int32_t> serials(const KeywordTable& table) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < table.row_count(); ++i) out.push_back(table.row(i).serial);
  return out;
}

TEST(KeywordTable, NumbersRowsFromOneAfterEachStartAndKeepsTheSeenSet) {
  KeywordTable table;
  for (const char* kw : {"a", "b", "c"}) table.add_row(kw);
  EXPECT_EQ(serials(table), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(table.count(2), "0");

  // What Start does to the table.
  table.remove_all_rows();
  // rowserial holds the last serial given out, so from 0 the next add_row gives 1.
  table.rowserial = 0;
  EXPECT_EQ(table.row_count(), 0);
  // Only "a" was added, before the rows were removed: the lookup ignores letter case and needs no
  // row to be left.
  EXPECT_TRUE(table.is_seen("A"));
  table.add_row("d");
  EXPECT_EQ(table.row(0).serial, 1);
  EXPECT_EQ(table.count(0), "0");
}

TEST(KeywordTable, ARowShowsItsKeywordAsItCameWhateverSpellingWasSeenFirst) {
  KeywordTable table;
  table.add_row("SEO");
  table.add_row("Tool");
  table.remove_all_rows();  // Start: the seen set keeps the first spellings
  table.add_row("seo");     // a journal replay or the seed row adds what it is given
  table.add_row("Tool");
  table.add_row("new");
  const std::vector<std::string> expected = {"seo", "Tool", "new"};
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    EXPECT_EQ(table.keyword(i), expected[static_cast<std::size_t>(i)]);
  }
  // Leaves Tool and new, which reorder then swaps. Each text must move with its row, and the seen
  // set must not change.
  table.delete_row(0);
  table.reorder({1, 0});
  EXPECT_EQ(table.keyword(0), "new");
  EXPECT_EQ(table.keyword(1), "Tool");
  EXPECT_TRUE(table.is_seen("SEO") && table.is_seen("tool") && table.is_seen("NEW"));
}

TEST(KeywordTable, DeletingLeavesSerialGapsButRowTextsCountPositions) {
  KeywordTable table;
  for (int i = 1; i <= 10; ++i) table.add_row("kw" + std::to_string(i));
  // Index 4 is kw5. Once it is deleted, kw6 stands at index 4 and must show its own 0, not the 77.
  table.set_count(4, "77");
  table.delete_row(4);  // serial 5
  EXPECT_EQ(serials(table), (std::vector<std::int32_t>{1, 2, 3, 4, 6, 7, 8, 9, 10}));
  EXPECT_EQ(table_row_text(table, 0), "1,kw1,0");
  EXPECT_EQ(table_row_text(table, 4), "5,kw6,0");
  EXPECT_EQ(table_row_text(table, 8), "9,kw10,0");
  EXPECT_TRUE(table.is_seen("kw5"));  // a deleted keyword stays seen
  // Serial 5 falls in the gap and gives -1, while 6 is found one place higher than before, at 4.
  // Serials outside the range, 0 and 11, give -1 too.
  EXPECT_EQ(table.index_of_serial(5), -1);
  EXPECT_EQ(table.index_of_serial(6), 4);
  EXPECT_EQ(table.index_of_serial(10), 8);
  EXPECT_EQ(table.index_of_serial(11), -1);
  EXPECT_EQ(table.index_of_serial(0), -1);
}

TEST(KeywordTable, RowTextJoinsWithoutQuoting) {
  KeywordTable table;
  table.add_row("a,b");
  table.set_count(0, "12");
  EXPECT_EQ(table_row_text(table, 0), "1,a,b,12");
  EXPECT_EQ(table_header_line(), gbk("序号,关键词,百度收录量"));
  // In GBK each of the ten Chinese characters takes two bytes, and the two commas one each: 22.
  EXPECT_EQ(table_header_line().size(), 22u);
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(KeywordTable, KeepsEveryCountAndKeywordByteForByte) {
  // Counts that are plain numbers are kept as numbers, the rest as text: both come back as set.
  const struct {
    const char* name;
    std::string count;
  } cases[] = {
      {"zero", "0"},
      {"plain number", "100000000"},
      {"largest kept as a number", "2147483647"},
      {"one past it", "2147483648"},
      {"beyond 32 bits", "99999999999"},
      {"leading zero", "007"},
      {"two zeros", "00"},
      {"blank inside", "1 234"},
      {"trailing blank", "12 "},
      {"sign", "+5"},
      {"empty", ""},
      {"markup left", "<b>"},
      {"GBK text", "\xB9\xA4"},
  };
  KeywordTable table;
  const std::string long_keyword(100000, 'k');
  for (const auto& c : cases) table.add_row(std::string(c.name) + long_keyword.substr(0, 5000));
  // Only the rows made from cases exist yet, so the row index is also the index into cases. The
  // two rows added below have no entry there, hence the - 2 in the checking loop.
  for (std::int32_t i = 0; i < table.row_count(); ++i) table.set_count(i, cases[i].count);
  table.add_row(long_keyword);
  // The length must be given: built from the pointer alone, the string would end at the zero byte
  // and be empty.
  table.add_row(std::string("\0x", 2));
  for (std::int32_t i = 0; i < table.row_count() - 2; ++i) {
    EXPECT_EQ(table.count(i), cases[i].count) << cases[i].name;
    EXPECT_EQ(table.keyword(i), std::string(cases[i].name) + long_keyword.substr(0, 5000));
    EXPECT_EQ(table_row_text(table, i),
              std::to_string(i + 1) + "," + table.keyword(i) + "," + cases[i].count)
        << cases[i].name;
    // The export's way in, both cells at once, gives the same.
    const auto [keyword, count] = table.cells(i);
    EXPECT_EQ(keyword, table.keyword_view(i));
    EXPECT_EQ(count.is_number ? std::to_string(count.number) : std::string(count.text),
              cases[i].count)
        << cases[i].name;
  }
  EXPECT_EQ(table.keyword(table.row_count() - 2), long_keyword);
  EXPECT_EQ(table.keyword(table.row_count() - 1), std::string("\0x", 2));
  // A count set again replaces the last one, whichever way each is kept.
  table.set_count(0, "12 ");
  // Row 0 held the plain number "0" and now takes a text; row 1 goes from one number to another.
  table.set_count(1, "34");
  EXPECT_EQ(table.count(0), "12 ");
  EXPECT_EQ(table.count(1), "34");
}

}  // namespace
}  // namespace vantorel
