/*
 * Checks the merging of several tables by comparing the result as detailed CSV text. Each case
 * runs its inputs through read_table, merge_tables and export_text, so a change in reading or
 * writing can fail it as well as one in merging. Inputs and expected rows are written in UTF-8,
 * with the conversion to and from GBK done in merged_full_csv.
 */
#include "export/core/table_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/core/export_writer.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

struct Input {
  std::string name;
  std::string text;  // UTF-8 here, GBK in the file unless it starts with a byte-order mark
};

std::string merged_full_csv(const std::vector<Input>& inputs) {
  std::vector<TableFile> tables;
  for (const Input& input : inputs) {
    tables.push_back(read_table(
        input.text.starts_with("\xEF\xBB\xBF") ? input.text : gbk(input.text), input.name));
  }
  const MergedTable merged = merge_tables(tables);
  return gbk_to_utf8(export_text(merged.rows(kOriginColumns), export_form(ExportFormat::full_csv)));
}

const std::string kCsv = "序号,关键词,百度收录量\r\n";
const std::string kFull = "序号,关键词,百度收录量,来源,上级关键词,层级\r\n";

// Rows are renumbered: 工具书 is row 2 of b.csv but 3 in the result. A later duplicate can raise the
// count without bringing its origin: x ends with 9 from b.csv, but its origin columns stay empty
// because a.csv, where it came first, has none.
TEST(TableMerge, OneRowAKeywordInOrderOfFirstAppearanceWithItsLargestCount) {
  const struct {
    const char* what;
    std::vector<Input> inputs;
    // Without the header, which the loop adds, so an empty string expects the header alone. Three
    // commas at a row's end are an empty source, parent and depth.
    std::string merged;  // the detailed CSV's rows
  } cases[] = {
      {"duplicates across tables",
       {{"a.csv", kCsv + "1,工具,100\r\n2,工具箱,0\r\n"},
        {"b.csv", kCsv + "1,工具箱,50\r\n2,工具书,0\r\n3,工具,30\r\n"}},
       "1,工具,100,,,\r\n2,工具箱,50,,,\r\n3,工具书,0,,,\r\n"},
      {"a table twice, and within a table",
       {{"a.txt", "1,工具,1\r\n2,工具,2\r\n"}, {"a.txt", "1,工具,1\r\n2,工具,2\r\n"}},
       "1,工具,2,,,\r\n"},
      {"ASCII and full-width capitals folded, the first spelling kept",
       {{"a.txt", "1,App下载,0\r\n2,ＡＰＰ下载,1\r\n"},
        {"b.txt", "1,app下载,10\r\n2,ａｐｐ下载,5\r\n3,APP下载,2\r\n"}},
       "1,App下载,10,,,\r\n2,ＡＰＰ下载,5,,,\r\n"},
      {"counts: a number above any other text, by value, whatever its length",
       {{"a.txt", "1,a,0\r\n2,b,999\r\n3,c,约十万\r\n"},
        {"b.txt", "1,a,约十万\r\n2,b,4294967296\r\n3,c,0\r\n"},
        {"c.txt", "1,a,3\r\n2,b,1000\r\n"}},
       "1,a,3,,,\r\n2,b,4294967296,,,\r\n3,c,约十万,,,\r\n"},
      {"quoting: the CSV's quoted keyword is the text form's commas",
       {{"a.csv", kCsv + "1,\"a,b\",5\r\n2,\"say \"\"hi\"\"\",0\r\n"},
        {"b.txt", "1,a,b,7\r\n2,say \"hi\",1\r\n"}},
       "1,\"a,b\",7,,,\r\n2,\"say \"\"hi\"\"\",1,,,\r\n"},
      {"the origin of the first appearance, where its table has one",
       {{"a.csv", kCsv + "1,x,1\r\n"},
        {"b.csv", kFull + "1,y,2,下拉词,x,2\r\n2,x,9,相关搜索,s,1\r\n"},
        {"c.csv", kFull + "1,y,0,后缀扩展,s b,1\r\n"}},
       "1,x,9,,,\r\n2,y,2,下拉词,x,2\r\n"},
      {"the UTF-8 CSV and the text with a header",
       {{"a.csv", "\xEF\xBB\xBF" + kCsv + "1,甲,3\r\n"}, {"b.txt", kCsv + "1,\"乙\",4\r\n"}},
       "1,甲,3,,,\r\n2,\"\"\"乙\"\"\",4,,,\r\n"},
      {"empty tables", {{"a.txt", ""}, {"b.csv", kCsv}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(merged_full_csv(c.inputs), kFull + c.merged) << c.what;
}

}  // namespace
}  // namespace vantorel
