#include "text/gbk_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

TEST(Utf8Validity, AcceptsWellFormedAndRejectsTheRest) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii text, long enough to pass the eight-byte fast path", true},
      {"工具 and 相关搜索", true},
      {"\xF0\x9F\x98\x80", true},   // four-byte sequence
      {"\xB9\xA4\xBE\xDF", false},  // GBK 工具
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong three-byte
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE5\xB7", false},          // truncated at the end
      {"abcdefgh\x80", false},      // stray continuation after the fast path
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8ToGbk, ConvertsAndMarksWhatGbkLacks) {
  EXPECT_EQ(utf8_to_gbk("工具"), "\xB9\xA4\xBE\xDF");
  EXPECT_EQ(utf8_to_gbk("€"), "\x80");
  EXPECT_EQ(utf8_to_gbk("Ａａ"), "\xA3\xC1\xA3\xE1");
  EXPECT_EQ(utf8_to_gbk("a😀b工😀"), "a?b\xB9\xA4?");
  EXPECT_EQ(utf8_to_gbk("😀😀"), "??");
  EXPECT_EQ(utf8_to_gbk(""), "");
  const std::string ascii(1000, 'x');
  EXPECT_EQ(utf8_to_gbk(ascii), ascii);
}

TEST(GbkToUtf8, RoundTripsAndReplacesBrokenBytes) {
  for (const char* text : {"工具箱 SEO", "丄乤", "找到相关结果约100,000,000个", ""}) {
    EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(text)), text);
  }
  // Trail bytes that are ASCII letters belong to their character.
  EXPECT_EQ(gbk_to_utf8("\x81\x41\x81\x61"), "丄乤");
  EXPECT_EQ(gbk_to_utf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(gbk_to_utf8("ab\xB9"), "ab\xEF\xBF\xBD");  // lead byte cut off at the end
}

}  // namespace
}  // namespace vantorel
