/*
 * Checks how many bytes one GBK character takes under two stepping rules, which differ only where
 * a lead byte is followed by a byte that cannot be a trail byte.
 */
#include "text/gbk_char.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

TEST(GbkCharSize, LeadTakesNextOrOnlyATrailByte) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t at;
    std::size_t takes_next;  // GbkStep::lead_takes_next
    std::size_t with_trail;  // GbkStep::lead_and_trail
  };
  // Leads run from 81 to FE, trails from 40 to FE without 7F. So 81 3F counts 2 under the first
  // rule and 1 under the second.
  const Case cases[] = {
      {"ASCII", "ab", 0, 1, 1},
      {"lowest pair", "\x81\x40", 0, 2, 2},
      {"highest pair", "\xFE\xFE", 0, 2, 2},
      {"trail byte A", "\x81\x41", 0, 2, 2},
      {"trail byte 80", "\x81\x80", 0, 2, 2},
      {"lead byte at the end", "a\x81", 1, 1, 1},
      {"lead before a byte below 40", "\x81\x3F", 0, 2, 1},
      {"lead before 7F", "\x81\x7F", 0, 2, 1},
      {"lead before FF", "\x81\xFF", 0, 2, 1},
      {"80 is no lead", "\x80\x40", 0, 1, 1},
      {"FF is no lead", "\xFF\x40", 0, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gbk_char_size(c.text, c.at, GbkStep::lead_takes_next), c.takes_next) << c.name;
    EXPECT_EQ(gbk_char_size(c.text, c.at, GbkStep::lead_and_trail), c.with_trail) << c.name;
  }
}

}  // namespace
}  // namespace vantorel
