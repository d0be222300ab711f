#include "mining/core/table_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(TableColumns, TheDefaultColumnsAreTheThreeOfTheDesign) {
  ASSERT_EQ(kDefaultColumnCount, 3u);
  const char* captions[] = {"序号", "关键词", "百度收录量"};
  for (std::size_t c = 0; c < kDefaultColumnCount; ++c) {
    EXPECT_EQ(column_header(kDefaultColumns[c]), gbk(captions[c])) << c;
  }
  EXPECT_EQ(table_header_line(), gbk("序号,关键词,百度收录量"));
}

// The list shows a row's serial in the first column; its written text numbers it by position,
// so the two part once rows are deleted or sorted. Counts that are no plain number stay text.
TEST(TableColumns, ShownAndWrittenFieldsAfterADeletionAndANewOrder) {
  KeywordTable table;
  for (const char* keyword : {"a", "b,c", "d", "e"}) table.add_row(keyword);
  table.set_count(1, "1,000");
  table.set_count(2, "42");
  table.set_count(3, "007");
  table.delete_row(0);       // serials 2, 3, 4 remain
  table.reorder({2, 0, 1});  // e, b,c, d
  const struct {
    std::vector<std::string> shown;
    std::string written;
  } rows[] = {
      {{"4", "e", "007"}, "1,e,007"},
      {{"2", "b,c", "1,000"}, "2,b,c,1,000"},
      {{"3", "d", "42"}, "3,d,42"},
  };
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    const auto& expected = rows[static_cast<std::size_t>(i)];
    for (std::size_t c = 0; c < kDefaultColumnCount; ++c) {
      const FieldValue value = field_value(kDefaultColumns[c].shown, table, i, table.cells(i));
      EXPECT_EQ(value.is_number ? std::to_string(value.number) : std::string(value.text),
                expected.shown[c])
          << i << "," << c;
    }
    EXPECT_EQ(table_row_text(table, i), expected.written) << i;
  }
}

}  // namespace
}  // namespace vantorel
