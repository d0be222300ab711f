#include "export/core/export_formats.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "export/core/export_writer.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(ExportForms, TheCliNamesEachFormAndNothingElse) {
  const struct {
    const char* name;
    const char* extension;
    bool header;
    bool quoted;
    bool utf8;
    bool origin_columns;
    bool own_writer;
  } forms[] = {
      {"csv", ".csv", true, true, false, false, false},
      {"txt", ".txt", false, false, false, false, false},
      {"txt-header", ".txt", true, false, false, false, false},
      {"full-csv", ".csv", true, true, false, true, false},
      {"csv-utf8", ".csv", true, true, true, false, false},
      {"xlsx", ".xlsx", false, false, false, false, true},
  };
  for (const auto& f : forms) {
    const ExportForm* form = export_form_named(f.name);
    ASSERT_NE(form, nullptr) << f.name;
    EXPECT_EQ(form->name, f.name);
    EXPECT_EQ(form->extension, f.extension) << f.name;
    EXPECT_EQ(form->header, f.header) << f.name;
    EXPECT_EQ(form->quoted, f.quoted) << f.name;
    EXPECT_EQ(form->utf8, f.utf8) << f.name;
    EXPECT_EQ(form->origin_columns, f.origin_columns) << f.name;
    EXPECT_EQ(form->write != nullptr, f.own_writer) << f.name;
  }
  for (const char* unknown : {"", "CSV", "xls", "txt ", "txt_header", "txt-"}) {
    EXPECT_EQ(export_form_named(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(export_forms().size(), std::size(forms)) << "a registered form is missing here";
  // The design's three come first, in the order the CLI has always listed them.
  EXPECT_EQ(export_form_names(), "csv, txt, txt-header, full-csv, csv-utf8 or xlsx");
}

TEST(ExportForms, EveryFormIsFoundByItsOwnNameAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (const ExportForm* form : export_forms()) {
    EXPECT_EQ(export_form_named(form->name), form);
    EXPECT_TRUE(form->extension.starts_with('.')) << form->name;
    EXPECT_TRUE(names.insert(form->name).second) << form->name;
  }
}

TEST(ExportForms, TheDialogsFormsAreTheRegisteredOnes) {
  EXPECT_EQ(&export_form(ExportFormat::txt), export_form_named("txt"));
  EXPECT_EQ(&export_form(ExportFormat::txt_header), export_form_named("txt-header"));
  EXPECT_EQ(&export_form(ExportFormat::csv), export_form_named("csv"));
  EXPECT_EQ(&export_form(ExportFormat::full_csv), export_form_named("full-csv"));
  EXPECT_EQ(&export_form(ExportFormat::csv_utf8), export_form_named("csv-utf8"));
  EXPECT_EQ(&export_form(ExportFormat::xlsx), export_form_named("xlsx"));
}

// Whatever its name, a GBK form of the three columns has the header line when it says so and
// quotes fields when it says so, and every form's file name ends in its extension.
TEST(ExportForms, EachFormWritesWhatItsDescriptionSays) {
  KeywordTable table;
  table.add_row("a,b");
  table.set_count(0, "7");
  const std::string header = gbk("序号,关键词,百度收录量\r\n");
  for (const ExportForm* form : export_forms()) {
    EXPECT_EQ(export_file_name("out", *form), "out" + std::string(form->extension));
    if (form->utf8 || form->origin_columns || form->write) continue;
    const std::string row = form->quoted ? "1,\"a,b\",7\r\n" : "1,a,b,7\r\n";
    EXPECT_EQ(export_text(table, *form), (form->header ? header : "") + row) << form->name;
  }
}

// A small table with every kind of origin: a related search of the seed, a suggestion of a row
// (its keyword needing quotes), a row of an expansion query, and one of unknown origin.
KeywordTable table_with_origins() {
  KeywordTable table;
  table.origin_seed = gbk("工具");
  table.add_row(gbk("工具箱"), {RowSource::related, 0, 1});
  table.set_count(0, "100");
  table.add_row(gbk("工具箱,\"小\""), {RowSource::suggestion, 1, 2});
  table.add_row(gbk("工具d大全"), {RowSource::expansion, -3, 1});
  table.set_count(2, "7");
  table.add_row(gbk("旧行"));
  return table;
}

TEST(ExportForms, TheNewFormsBytes) {
  const KeywordTable table = table_with_origins();
  KeywordTable sorted = table_with_origins();
  sorted.reorder({2, 0, 1, 3});  // origins go with their rows; rows numbered as they stand
  const KeywordTable empty;
  const struct {
    const KeywordTable& table;
    ExportFormat format;
    std::string bytes;
  } cases[] = {
      {table, ExportFormat::full_csv,
       gbk("序号,关键词,百度收录量,来源,上级关键词,层级\r\n"
           "1,工具箱,100,相关搜索,工具,1\r\n"
           "2,\"工具箱,\"\"小\"\"\",0,下拉词,工具箱,2\r\n"
           "3,工具d大全,7,后缀扩展,工具 d,1\r\n"
           "4,旧行,0,,,\r\n")},
      {sorted, ExportFormat::full_csv,
       gbk("序号,关键词,百度收录量,来源,上级关键词,层级\r\n"
           "1,工具d大全,7,后缀扩展,工具 d,1\r\n"
           "2,工具箱,100,相关搜索,工具,1\r\n"
           "3,\"工具箱,\"\"小\"\"\",0,下拉词,工具箱,2\r\n"
           "4,旧行,0,,,\r\n")},
      {table, ExportFormat::csv_utf8,
       "\xEF\xBB\xBF序号,关键词,百度收录量\r\n"
       "1,工具箱,100\r\n"
       "2,\"工具箱,\"\"小\"\"\",0\r\n"
       "3,工具d大全,7\r\n"
       "4,旧行,0\r\n"},
      {empty, ExportFormat::full_csv, gbk("序号,关键词,百度收录量,来源,上级关键词,层级\r\n")},
      {empty, ExportFormat::csv_utf8, "\xEF\xBB\xBF序号,关键词,百度收录量\r\n"},
  };
  for (const auto& c : cases) {
    const ExportForm& form = export_form(c.format);
    EXPECT_EQ(export_text(c.table, form), c.bytes) << form.name;
  }
}

// Past one piece of rows the pieces are made on several threads and joined in order; the
// detailed and UTF-8 forms' lines are the plain CSV's with more after them, or converted.
TEST(ExportForms, ManyRowsKeepTheirOrderInEveryLineForm) {
  KeywordTable table;
  table.origin_seed = "s";
  for (int i = 0; i < 20000; ++i) {
    table.add_row("k" + std::to_string(i), {RowSource::related, i, i + 1});
    table.set_count(i, std::to_string(i * 3));
  }
  const std::string csv = export_text(table, ExportFormat::csv);
  EXPECT_EQ(export_text(table, ExportFormat::csv_utf8), "\xEF\xBB\xBF" + gbk_to_utf8(csv));
  const std::string full = export_text(table, ExportFormat::full_csv);
  std::size_t at = full.find("\r\n") + 2;
  std::size_t from = csv.find("\r\n") + 2;
  for (int i = 0; i < 20000; ++i) {
    const std::size_t end = csv.find("\r\n", from);
    const std::string plain = csv.substr(from, end - from);
    const std::string parent = i == 0 ? "s" : "k" + std::to_string(i - 1);
    const std::string line =
        plain + "," + gbk("相关搜索") + "," + parent + "," + std::to_string(i + 1) + "\r\n";
    ASSERT_EQ(full.compare(at, line.size(), line), 0) << "row " << i;
    at += line.size();
    from = end + 2;
  }
  EXPECT_EQ(at, full.size());
}

}  // namespace
}  // namespace vantorel
