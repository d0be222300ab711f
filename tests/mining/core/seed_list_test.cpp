// The batch's seed file: which lines are seeds, which fold into an earlier one, and the names
// their files take.
#include "mining/core/seed_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// Feeds whole seed files as text to read_seed_list and checks the seeds kept, the number of lines
// folded away and the refusal of bytes that are not UTF-8. The names come from seed_file_stem,
// which is also tested directly. A seed carries its line number in the file, blank and comment
// lines counted, and its name starts with that number, so seeds from different lines cannot share
// a name.
struct ListCase {
  const char* what;
  std::string text;
  std::vector<SeedEntry> seeds;
  std::size_t folded = 0;
};

TEST(SeedList, KeepsTheSeedLinesAndFoldsRepeats) {
  const std::vector<ListCase> cases = {
      {"empty file", "", {}},
      {"last line without LF", "工具\n软件", {{1, "工具", "0001-工具"}, {2, "软件", "0002-软件"}}},
      {"blank lines and CR LF", "\r\n  \t\r\n工具\r\n\xE3\x80\x80\n", {{3, "工具", "0003-工具"}}},
      {"comments, also after blanks", "# list\n  #x\n工具 #1\n", {{3, "工具 #1", "0003-工具_#1"}}},
      {"blanks at either end cut", " \xE3\x80\x80工具 箱\t\n", {{1, "工具 箱", "0001-工具_箱"}}},
      {"repeats folded as the seen set folds: ASCII and full-width capitals",
       "Tool\ntool\n TOOL \n\xEF\xBC\xA1\xEF\xBD\x82\n\xEF\xBD\x81\xEF\xBC\xA2\n",
       {{1, "Tool", "0001-Tool"}, {4, "\xEF\xBC\xA1\xEF\xBD\x82", "0004-\xEF\xBC\xA1\xEF\xBD\x82"}},
       3},
      {"a seed and a longer one are not repeats",
       "工具\n工具箱\n",
       {{1, "工具", "0001-工具"}, {2, "工具箱", "0002-工具箱"}}},
  };
  for (const ListCase& c : cases) {
    const SeedList list = read_seed_list(c.text);
    EXPECT_EQ(list.seeds, c.seeds) << c.what;
    EXPECT_EQ(list.folded, c.folded) << c.what;
  }
}

TEST(SeedList, RefusesALineThatIsNotUtf8) {
  try {
    read_seed_list("工具\n\xB9\xA4\xBE\xDF\n");  // GBK bytes
    FAIL() << "a GBK line was taken";
  } catch (const SeedListError& e) {
    EXPECT_STREQ(e.what(), "line 2 is not valid UTF-8");
  }
}

TEST(SeedList, NamesAreSafeFileNames) {
  struct NameCase {
    const char* what;
    std::size_t line;
    std::string seed;
    std::string name;
  };
  // Some literals are split after a hex escape because b, c and d are hex digits and would be read
  // as part of it. A blank of several bytes becomes one underscore, not one for each byte.
  const std::vector<NameCase> cases = {
      {"padded to four digits", 7, "工具", "0007-工具"},
      {"more digits when needed", 123456, "a", "123456-a"},
      {"slashes", 1, "a/b/../c", "0001-a_b_.._c"},
      {"ASCII blanks", 1, "a b\tc", "0001-a_b_c"},
      {"full-width and no-break blanks", 1,
       "a\xE3\x80\x80"
       "b\xC2\xA0"
       "c",
       "0001-a_b_c"},
      {"control characters, both sets", 1,
       "a\x01"
       "b\x7F"
       "c\xC2\x85"
       "d",
       "0001-a_b_c_d"},
      {"a dot name stays inside the folder", 2, "..", "0002-.."},
      {"other characters kept", 1, "é中\xC2\xA9", "0001-é中\xC2\xA9"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(seed_file_stem(c.line, c.seed), c.name) << c.what;
}

TEST(SeedList, ALongSeedIsCutAtACharacter) {
  std::string seed;
  for (int i = 0; i < 100; ++i) seed += "中";  // three bytes each
  const std::string name = seed_file_stem(1, seed);
  EXPECT_LE(name.size(), kMaxSeedStem);
  // Backing off to the start of a three-byte character gives up at most two bytes, so a shorter
  // name means too much was cut. The 5 taken off below is the length of "0001-".
  EXPECT_GT(name.size(), kMaxSeedStem - 3);
  EXPECT_TRUE(name.starts_with("0001-中"));
  EXPECT_EQ((name.size() - 5) % 3, 0u);  // whole characters only
}

}  // namespace
}  // namespace vantorel
