/*
 * Checks that from_error_text reads an error's bytes as UTF-8 when they are well formed and as GBK
 * otherwise.
 */
#include "app/qt_text.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(FromErrorText, Utf8WhenWellFormedOtherwiseGbk) {
  const struct {
    const char* name;
    // Raw bytes. In GBK 工具 begins with B9, which cannot start a UTF-8 character, so that row is
    // read as GBK.
    std::string what;
    const char* shown;  // UTF-8
  } cases[] = {
      {"ASCII", "Cannot create file \"a.csv\". Permission denied",
       "Cannot create file \"a.csv\". Permission denied"},
      {"a UTF-8 file name", "'/tmp/工具.csv': Is a directory", "'/tmp/工具.csv': Is a directory"},
      {"a text of the core", gbk("网络不通"), "网络不通"},
      {"a GBK file name", "'" + gbk("工具") + ".csv': Permission denied",
       "'工具.csv': Permission denied"},
      {"empty", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(from_error_text(c.what), QString::fromUtf8(c.shown)) << c.name;
}

}  // namespace
}  // namespace vantorel
