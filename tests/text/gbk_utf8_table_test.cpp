#include "text/gbk_utf8_table.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

std::string table_utf8(const std::string& gbk_text, const std::string& before = {}) {
  std::string out = before;
  append_gbk_as_utf8(gbk_text, out);
  return out;
}

// Every byte pair, alone, between ASCII and cut short, converts as iconv converts it: the
// characters through the table, the rest (bad trails, lone leads, 0x80, 0xFF) as iconv reads
// the whole text.
TEST(GbkUtf8Table, EveryPairAsIconvReadsIt) {
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    const std::string lone(1, static_cast<char>(lead));
    ASSERT_EQ(table_utf8(lone), gbk_to_utf8(lone)) << lead;
    ASSERT_EQ(table_utf8("ab" + lone), gbk_to_utf8("ab" + lone)) << lead;
    for (unsigned trail = 0; trail <= 0xFF; ++trail) {
      const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(table_utf8(pair), gbk_to_utf8(pair)) << lead << " " << trail;
      const std::string framed = "k" + pair + "\xB9\xA4z";
      ASSERT_EQ(table_utf8(framed), gbk_to_utf8(framed)) << lead << " " << trail;
    }
  }
}

TEST(GbkUtf8Table, AppendsAfterWhatIsThere) {
  struct Case {
    std::string gbk_text;
    std::string utf8;
  };
  const Case cases[] = {
      {"", "x"},
      {"\xB9\xA4\xBE\xDF app 2024", "x工具 app 2024"},
      {"\xB9\xA4\xBE", "x工\xEF\xBF\xBD"},            // cut after a lead byte
      {"\xB9\xA4\xFF\xBE\xDF", "x工\xEF\xBF\xBD具"},  // a byte that begins nothing
  };
  for (const Case& c : cases) EXPECT_EQ(table_utf8(c.gbk_text, "x"), c.utf8) << c.utf8;
}

}  // namespace
}  // namespace vantorel
