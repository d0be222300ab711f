/*
 * Passes hand-written jar lines to cookie_header with a host, a path and a fixed time, and
 * compares the whole Cookie value that comes back. The first test gives one line at a time, so the
 * result is either "a=1" or empty and shows whether that cookie applies. The second gives several
 * lines and checks selection, order and joining together.
 */
#include "net/cookie_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// Passed in as the current time, so expiry does not depend on the clock. A cookie expiring at kNow
// + 60 is sent and one expiring exactly at kNow is not; 0 means no expiry date.
constexpr std::time_t kNow = 1'700'000'000;

// A jar line as curl's cookie list writes it.
std::string line(const std::string& domain, bool tail, const std::string& path, bool secure,
                 long long expires, const std::string& name, const std::string& value) {
  return domain + "\t" + (tail ? "TRUE" : "FALSE") + "\t" + path + "\t" +
         (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" + name + "\t" + value;
}

TEST(CookieHeader, OnlyCookiesThatApplyToTheAddress) {
  const struct {
    std::string jar_line;
    std::string host;
    std::string path;
    bool sent;
  } cases[] = {
      {line("bbs.test", false, "/", false, 0, "a", "1"), "bbs.test", "/send.php", true},
      {line("bbs.test", false, "/", false, 0, "a", "1"), "BBS.Test", "/send.php", true},
      {line("bbs.test", false, "/", false, 0, "a", "1"), "www.bbs.test", "/send.php", false},
      {line(".bbs.test", true, "/", false, 0, "a", "1"), "www.bbs.test", "/send.php", true},
      {line(".bbs.test", true, "/", false, 0, "a", "1"), "bbs.test", "/send.php", true},
      {line(".bbs.test", true, "/", false, 0, "a", "1"), "xbbs.test", "/send.php", false},
      {line("bbs.test", false, "/forum", false, 0, "a", "1"), "bbs.test", "/forum/send.php", true},
      {line("bbs.test", false, "/forum", false, 0, "a", "1"), "bbs.test", "/forum", true},
      {line("bbs.test", false, "/forum", false, 0, "a", "1"), "bbs.test", "/forums", false},
      {line("bbs.test", false, "/forum", false, 0, "a", "1"), "bbs.test", "/send.php", false},
      {line("bbs.test", false, "/", false, kNow + 60, "a", "1"), "bbs.test", "/", true},
      {line("bbs.test", false, "/", false, kNow, "a", "1"), "bbs.test", "/", false},
      {line("bbs.test", false, "/", true, 0, "a", "1"), "bbs.test", "/", false},
      {line("127.0.0.1", false, "/", true, 0, "a", "1"), "127.0.0.1", "/", true},
      {"#HttpOnly_" + line("bbs.test", false, "/", false, 0, "a", "1"), "bbs.test", "/", true},
      {"not a cookie line", "bbs.test", "/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cookie_header({c.jar_line}, c.host, c.path, kNow), c.sent ? "a=1" : "")
        << c.jar_line << " for " << c.host << c.path;
  }
}

TEST(CookieHeader, JoinedBySemicolonLongerPathsFirstOtherwiseInJarOrder) {
  const std::vector<std::string> jar = {
      line("bbs.test", false, "/", false, 0, "sid", "abc"),
      line("bbs.test", false, "/", false, 0, "lang", ""),
      line("bbs.test", false, "/forum/", false, 0, "deep", "x=y"),
      line("other.test", false, "/", false, 0, "no", "1"),
  };
  // The path /forum/ is longer than /, so deep moves ahead of sid and lang. An empty value still
  // sends its name and equals sign, and an equals sign inside a value is kept.
  EXPECT_EQ(cookie_header(jar, "bbs.test", "/forum/send.php", kNow), "deep=x=y; sid=abc; lang=");
  EXPECT_EQ(cookie_header({}, "bbs.test", "/", kNow), "");
}

}  // namespace
}  // namespace vantorel
