#include "mining/core/seen_set.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(SeenSet, IgnoresLetterCaseOfAsciiAndFullWidthLatin) {
  SeenSet seen;
  EXPECT_TRUE(seen.insert(gbk("seo工具")));
  EXPECT_TRUE(seen.insert(gbk("ｓｅｏ软件")));
  const struct {
    const char* keyword;
    bool seen;
  } cases[] = {
      {"seo工具", true},    {"SEO工具", true},    {"SeO工具", true},
      {"ＳＥＯ软件", true}, {"ｓＥｏ软件", true},  // full-width letters fold too
      {"seo", false},       {"seo工具箱", false},  // whole strings only
      {"SEO软件", false},                          // ASCII and full-width stay apart
  };
  for (const auto& c : cases) EXPECT_EQ(seen.contains(gbk(c.keyword)), c.seen) << c.keyword;
  EXPECT_FALSE(seen.insert(gbk("SEO工具")));
  EXPECT_EQ(seen.size(), 2u);
}

TEST(SeenSet, KeepsEachKeywordAsFirstAddedAndFindsItInAnyCase) {
  SeenSet seen;
  const SeenSet::Added upper = seen.add(gbk("SEO工具"));
  const SeenSet::Added plain = seen.add(gbk("工具"));
  const SeenSet::Added mixed = seen.add(gbk("ｉPhone\x81\x41"));  // 81 41: trail byte "A"
  ASSERT_TRUE(upper.added && plain.added && mixed.added);
  EXPECT_EQ(seen.text(upper.offset), gbk("SEO工具"));
  EXPECT_EQ(seen.text(plain.offset), gbk("工具"));
  EXPECT_EQ(seen.text(mixed.offset), gbk("ｉPhone\x81\x41"));
  for (const char* other : {"seo工具", "Seo工具", "ＳＥＯ工具"}) {
    EXPECT_EQ(seen.contains(gbk(other)), std::string(other) != "ＳＥＯ工具") << other;
  }
  EXPECT_TRUE(seen.contains(gbk("Ｉphone\x81\x41")));
  EXPECT_FALSE(seen.contains(gbk("iphone\x81\x61")));
  const SeenSet::Added again = seen.add(gbk("seo工具"));
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.offset, upper.offset);
  EXPECT_EQ(seen.text(again.offset), gbk("SEO工具"));  // the first spelling stays
}

TEST(SeenSet, NeverFoldsTheTrailByteOfATwoByteCharacter) {
  // 丄 is 81 41 and 乤 is 81 61: their trail bytes are "A" and "a".
  SeenSet seen;
  seen.insert("\x81\x41");
  EXPECT_TRUE(seen.contains("\x81\x41"));
  EXPECT_FALSE(seen.contains("\x81\x61"));
  EXPECT_EQ(fold_keyword("A\x81\x41Z\xA3\xC1"), "a\x81\x41z\xA3\xE1");
  EXPECT_EQ(fold_keyword("\x81"), "\x81");  // a lead byte cut off at the end stays
}

TEST(SeenSet, KeepsEveryKeywordThroughGrowth) {
  SeenSet seen;
  EXPECT_TRUE(seen.insert(""));
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(seen.insert("kw" + std::to_string(i)));
  for (int i = 0; i < 100000; ++i) ASSERT_TRUE(seen.contains("KW" + std::to_string(i))) << i;
  EXPECT_TRUE(seen.contains(""));
  EXPECT_FALSE(seen.contains("kw100000"));
  EXPECT_EQ(seen.size(), 100001u);
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(SeenSet, KeysLongerThanAnArenaBlockAndAroundThemStayFindable) {
  SeenSet seen;
  const std::string huge(5u << 20, 'K');  // longer than one block of the arena
  const std::string filler(1u << 20, 'f');
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(seen.insert(filler + std::to_string(i)));
  ASSERT_TRUE(seen.insert(huge));
  ASSERT_TRUE(seen.insert("after"));
  for (int i = 3; i < 6; ++i) ASSERT_TRUE(seen.insert(filler + std::to_string(i)));
  EXPECT_TRUE(seen.contains(std::string(5u << 20, 'k')));
  EXPECT_FALSE(seen.contains(std::string((5u << 20) - 1, 'k')));
  EXPECT_TRUE(seen.contains("AFTER"));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(seen.contains(filler + std::to_string(i))) << i;
  EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(SeenSet, FindsOldAndNewKeysWhileTheTableGrows) {
  // Every insert may land while slots of the previous table are still moving: keys from before
  // the growth, the key just added and one never added must all answer right at each step.
  SeenSet seen;
  auto key = [](int i) { return "kw" + std::to_string(i); };
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(seen.insert(key(i)));
    ASSERT_FALSE(seen.insert(key(i / 2))) << i;
    ASSERT_TRUE(seen.contains("KW" + std::to_string(i / 3))) << i;
    ASSERT_TRUE(seen.contains(key(i))) << i;
    ASSERT_FALSE(seen.contains(key(i + 1))) << i;
  }
  EXPECT_EQ(seen.size(), 20000u);
}

TEST(SeenSet, SmallSetTakesLittleMemory) {
  SeenSet seen;
  seen.insert("seo");
  EXPECT_LT(seen.memory_bytes(), 16u << 10);
}

}  // namespace
}  // namespace vantorel
