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
  } forms[] = {
      {"csv", ".csv", true, true},
      {"txt", ".txt", false, false},
      {"txt-header", ".txt", true, false},
  };
  for (const auto& f : forms) {
    const ExportForm* form = export_form_named(f.name);
    ASSERT_NE(form, nullptr) << f.name;
    EXPECT_EQ(form->name, f.name);
    EXPECT_EQ(form->extension, f.extension) << f.name;
    EXPECT_EQ(form->header, f.header) << f.name;
    EXPECT_EQ(form->quoted, f.quoted) << f.name;
  }
  for (const char* unknown : {"", "CSV", "xls", "txt ", "txt_header", "txt-"}) {
    EXPECT_EQ(export_form_named(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(export_forms().size(), std::size(forms)) << "a registered form is missing here";
  EXPECT_EQ(export_form_names(), "csv, txt or txt-header");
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
}

// Whatever its name, a form's file has the header line when it says so and quotes fields when
// it says so, and its file name ends in its extension.
TEST(ExportForms, EachFormWritesWhatItsDescriptionSays) {
  KeywordTable table;
  table.add_row("a,b");
  table.set_count(0, "7");
  const std::string header = gbk("序号,关键词,百度收录量\r\n");
  for (const ExportForm* form : export_forms()) {
    const std::string row = form->quoted ? "1,\"a,b\",7\r\n" : "1,a,b,7\r\n";
    EXPECT_EQ(export_text(table, *form), (form->header ? header : "") + row) << form->name;
    EXPECT_EQ(export_file_name("out", *form), "out" + std::string(form->extension));
  }
}

}  // namespace
}  // namespace vantorel
