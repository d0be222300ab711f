#include "mining/core/table_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/core/crawl.h"
#include "mining/core/suffix_table.h"
#include "mining/core/table_sort.h"
#include "support/fake_crawl_host.h"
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

// Every row's cells in all six columns (UTF-8), in the table's order.
std::vector<std::vector<std::string>> all_cells(const KeywordTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    std::vector<std::string>& row = rows.emplace_back();
    for (const TableColumn& column : kTableColumns) {
      row.push_back(gbk_to_utf8(field_text(column.shown, table, i)));
    }
  }
  return rows;
}

// The origin columns after a crawl with suggestions and the expansion: each row's source,
// the keyword that brought it (the seed, an expansion query, a row) and its depth; they sort
// ascending, equal rows keeping their order, and a row of unknown origin shows nothing.
TEST(TableColumns, OriginColumnsShowEachRowsPathAndSortAscending) {
  ASSERT_EQ(kColumnCount, 6u);
  const char* captions[] = {"来源", "上级关键词", "层级"};
  for (std::size_t c = 3; c < kColumnCount; ++c) {
    EXPECT_FALSE(kTableColumns[c].by_default);
    EXPECT_EQ(column_header(kTableColumns[c]), gbk(captions[c - 3]));
  }
  testing::FakeCrawlHost host;
  const std::string suffix_query = "工具 " + gbk_to_utf8(suffix_table()[2]);
  host.graph = {
      {"工具", {{"工具a", "工具b"}, "", {"工具 推荐"}}},
      {"工具a", {{"工具a1"}, "11", {"工具a 哪个好"}}},
      {"工具b", {{}, "12"}},
      {"工具a1", {{}, "21"}},
      {suffix_query, {{"工具 新"}, "40"}},
  };
  Crawl crawl(host, "search.test", [] { return std::int64_t{0}; });
  const std::string seed = gbk("工具");
  crawl.start(seed, 500, true, true, true);
  host.deliver_all(crawl, seed);
  crawl.expansion_tick(seed);
  host.deliver_all(crawl, seed);
  for (int tick = 0; tick < 20 && crawl.walk_timer_on; ++tick) {
    crawl.walk_tick(seed, false);
    host.deliver_all(crawl, seed);
  }
  crawl.stop();
  using Rows = std::vector<std::vector<std::string>>;
  const Rows found = {
      {"1", "工具a", "11", "相关搜索", "工具", "1"},
      {"2", "工具b", "12", "相关搜索", "工具", "1"},
      {"3", "工具 推荐", "0", "下拉词", "工具", "1"},
      {"4", "工具 新", "0", "后缀扩展", suffix_query, "1"},
      {"5", "工具a1", "21", "相关搜索", "工具a", "2"},
      {"6", "工具a 哪个好", "0", "下拉词", "工具a", "2"},
  };
  KeywordTable& table = crawl.table();
  EXPECT_EQ(all_cells(table), found);

  // By depth, then by source, then by parent, each from the order the last sort left.
  auto order = [&] {
    std::vector<std::string> serials;
    for (std::int32_t i = 0; i < table.row_count(); ++i)
      serials.push_back(std::to_string(table.serial(i)));
    return serials;
  };
  sortlist(table, 4, 1, true);  // parent: the seed, the expansion query, then rows by serial
  EXPECT_EQ(order(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  sortlist(table, 3, 1, true);  // source
  EXPECT_EQ(order(), (std::vector<std::string>{"1", "2", "5", "3", "6", "4"}));
  sortlist(table, 5, 1, true);  // depth
  EXPECT_EQ(order(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  // From the reverse order: the seed's rows, the expansion query's, then rows by their
  // parent's serial; rows of one parent keep the order they stood in.
  table.reorder({5, 4, 3, 2, 1, 0});
  sortlist(table, 4, 1, true);
  EXPECT_EQ(order(), (std::vector<std::string>{"3", "2", "1", "4", "6", "5"}));

  // Origins unknown (a journal of the first format): empty cells, first in every origin sort.
  KeywordTable plain;
  plain.origin_seed = gbk("工具");
  plain.add_row(gbk("工具x"));
  plain.add_row(gbk("工具y"), RowOrigin{RowSource::related, 0, 1});
  EXPECT_EQ(all_cells(plain),
            (Rows{{"1", "工具x", "0", "", "", ""}, {"2", "工具y", "0", "相关搜索", "工具", "1"}}));
  plain.reorder({1, 0});
  sortlist(plain, 5, 1, true);
  EXPECT_EQ(plain.serial(0), 1);
}

}  // namespace
}  // namespace vantorel
