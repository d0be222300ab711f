/*
 * Pins the content and order of suffix_table(): 37 letter and digit rows, then 70 lines of 50
 * Chinese characters, 3537 rows in all. Rows are checked by position, so an entry added, lost or
 * moved shows up as a shift. Each test asserts the size before indexing, which ends it early
 * instead of reading past a short table.
 */
#include "mining/core/suffix_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(SuffixTable, StartsWithLettersAndDigitsInTheirFixedOrder) {
  const auto& table = suffix_table();
  ASSERT_EQ(table.size(), 3537u);
  ASSERT_EQ(kSuffixCount, 3537u);
  // "r" and "l" stand swapped; "0" closes the run a second time.
  const std::vector<std::string> expected = {
      "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "r", "m", "n", "o", "p", "q", "l", "s",
      "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
  EXPECT_EQ(std::vector<std::string>(table.begin(), table.begin() + 37), expected);
}

TEST(SuffixTable, SpotRowsHoldTheirCharacters) {
  const auto& table = suffix_table();
  ASSERT_EQ(table.size(), kSuffixCount);
  // GBK bytes written out by hand, so the check does not lean on the converter the table uses.
  const struct {
    std::size_t row;
    const char* bytes;
    const char* shown;
  } cases[] = {
      {2, "c", "c"},
      {11, "r", "r"},
      {17, "l", "l"},
      {37, "\xD2\xBB", "一 (first of line 1)"},
      {86, "\xC3\xB4", "么 (last of line 1)"},
      {87, "\xB9\xE3", "广 (first of line 2)"},
      {3536, "\xB4\xA3", "矗 (last of line 70)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(table[c.row], c.bytes) << "row " << c.row << ": " << c.shown;
}

TEST(SuffixTable, ChineseRowsAreDistinctDoubleByteGbkCharacters) {
  const auto& table = suffix_table();
  ASSERT_EQ(table.size(), kSuffixCount);
  std::set<std::string> distinct;
  // Starts after the letters and digits, which are single bytes and hold "0" twice.
  for (std::size_t row = 37; row < table.size(); ++row) {
    const std::string& s = table[row];
    ASSERT_EQ(s.size(), 2u) << "row " << row;
    // Plain char may be signed, which would make bytes from 0x80 up negative and fail the range
    // checks.
    const auto lead = static_cast<unsigned char>(s[0]);
    const auto trail = static_cast<unsigned char>(s[1]);
    EXPECT_TRUE(lead >= 0x81 && lead <= 0xFE) << "row " << row << " lead " << int{lead};
    EXPECT_TRUE(trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
        << "row " << row << " trail " << int{trail};
    distinct.insert(s);
  }
  // A set drops repeats, so 3500 entries from 3500 rows means no character occurs twice.
  EXPECT_EQ(distinct.size(), 3500u);
}

TEST(SuffixTable, FirstAndLastLinesReadBackAsListed) {
  const auto& table = suffix_table();
  ASSERT_EQ(table.size(), kSuffixCount);
  auto line = [&](std::size_t k) {
    std::string joined;
    const std::size_t first = 37 + 50 * (k - 1);
    for (std::size_t row = first; row < first + 50; ++row) joined += table[row];
    return gbk_to_utf8(joined);
  };
  EXPECT_EQ(line(1),
            "一乙二十丁厂七卜人入八九几儿了力乃刀又三于干亏士工土才寸下大丈与万上小口巾山千乞川"
            "亿个勺久凡及夕丸么");
  EXPECT_EQ(line(70),
            "魏簇儡徽爵朦臊鳄糜癌懦豁臀藕藤瞻嚣鳍癞瀑襟璧戳攒孽蘑藻鳖蹭蹬簸簿蟹靡癣羹鬓攘蠕巍"
            "鳞糯譬霹躏髓蘸镶瓤矗");
}

}  // namespace
}  // namespace vantorel
