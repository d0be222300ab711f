#include "text/wipe.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

// Every byte the string's buffer held is zero after the wipe, short (in-place) texts and long
// (allocated) ones alike, and a shorter text over a longer one's buffer too.
TEST(Wipe, ZeroesTheWholeBufferAndEmptiesTheText) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t shorten_to;  // the text is cut to this length before the wipe
  };
  const Case cases[] = {
      {"short", "pass=ab", 7},
      {"long", "pass=" + std::string(300, 'x') + "&softname=Quenfold", 317},
      {"shortened", "pass=" + std::string(300, 'y'), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string secret = c.text;
    secret.resize(c.shorten_to);
    const char* buffer = secret.data();
    const std::size_t held = secret.capacity();
    wipe(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer);  // the same buffer, not a new one
    for (std::size_t i = 0; i < held; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
  }
}

TEST(Wipe, WipeOnExitWipesWhenTheScopeEnds) {
  std::string secret = "pass=" + std::string(100, 'z');
  const char* buffer = secret.data();
  const std::size_t held = secret.capacity();
  { const WipeOnExit wipe_secret(secret); }
  EXPECT_TRUE(secret.empty());
  for (std::size_t i = 0; i < held; ++i) ASSERT_EQ(buffer[i], '\0') << "byte " << i;
}

}  // namespace
}  // namespace vantorel
