#include "mining/core/keyword_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  table.rowserial = 0;
  EXPECT_EQ(table.row_count(), 0);
  EXPECT_TRUE(table.is_seen("A"));
  table.add_row("d");
  EXPECT_EQ(table.row(0).serial, 1);
  EXPECT_EQ(table.count(0), "0");
}

TEST(KeywordTable, DeletingLeavesSerialGapsButRowTextsCountPositions) {
  KeywordTable table;
  for (int i = 1; i <= 10; ++i) table.add_row("kw" + std::to_string(i));
  table.set_count(4, "77");
  table.delete_row(4);  // serial 5
  EXPECT_EQ(serials(table), (std::vector<std::int32_t>{1, 2, 3, 4, 6, 7, 8, 9, 10}));
  EXPECT_EQ(table.row_text(0), "1,kw1,0");
  EXPECT_EQ(table.row_text(4), "5,kw6,0");
  EXPECT_EQ(table.row_text(8), "9,kw10,0");
  EXPECT_TRUE(table.is_seen("kw5"));  // a deleted keyword stays seen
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
  EXPECT_EQ(table.row_text(0), "1,a,b,12");
  EXPECT_EQ(KeywordTable::header_line(), gbk("序号,关键词,百度收录量"));
  EXPECT_EQ(KeywordTable::header_line().size(), 22u);
}

}  // namespace
}  // namespace vantorel
