#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

TEST(FoldCase, LowersCapitalsCharacterByCharacter) {
  using enum FoldWidth;
  struct Case {
    const char* name;
    std::string in;
    std::string ascii;       // FoldWidth::ascii
    std::string full_width;  // FoldWidth::full_width
  };
  const Case cases[] = {
      {"empty", "", "", ""},
      {"ASCII capitals", "AbC-Z@[", "abc-z@[", "abc-z@["},
      // 丄 is 81 41 and 乤 is 81 61: their trail bytes are "A" and "a".
      {"trail byte A stays", "\x81\x41", "\x81\x41", "\x81\x41"},
      {"letters around a character", "X\x81\x41Y", "x\x81\x41y", "x\x81\x41y"},
      {"full-width A and Z", "\xA3\xC1\xA3\xDA", "\xA3\xC1\xA3\xDA", "\xA3\xE1\xA3\xFA"},
      {"full-width edges stay", "\xA3\xC0\xA3\xDB", "\xA3\xC0\xA3\xDB", "\xA3\xC0\xA3\xDB"},
      {"full-width lower stays", "\xA3\xE1", "\xA3\xE1", "\xA3\xE1"},
      // C1 after another lead byte is no full-width letter.
      {"C1 after another lead", "\xB0\xC1", "\xB0\xC1", "\xB0\xC1"},
      // A3 as a trail byte: the next pair starts after it.
      {"A3 as trail", "\xB0\xA3\xC1", "\xB0\xA3\xC1", "\xB0\xA3\xC1"},
      {"lead byte cut off at the end", "A\x81", "a\x81", "a\x81"},
      // A lead byte takes the next byte whatever it is; 80 and FF stand alone.
      {"lead before 30, 80 and FF", "\x81\x30Z\x81\x80Z\x81\xFFZ", "\x81\x30z\x81\x80z\x81\xFFz",
       "\x81\x30z\x81\x80z\x81\xFFz"},
      {"80 and FF alone", "\x80Z\xFFZ", "\x80z\xFFz", "\x80z\xFFz"},
      {"mixed", "A\x81\x41Z\xA3\xC1", "a\x81\x41z\xA3\xC1", "a\x81\x41z\xA3\xE1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fold_case(c.in, ascii), c.ascii) << c.name;
    EXPECT_EQ(fold_case(c.in, full_width), c.full_width) << c.name;
  }
}

}  // namespace
}  // namespace vantorel
