#include "net/cookie_bound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

// A jar line as curl lists it.
std::string cookie(const std::string& domain, const std::string& name,
                   const std::string& value = "v") {
  return domain + "\tFALSE\t/\tFALSE\t0\t" + name + "\t" + value;
}

std::vector<std::string> named(const std::string& domain, const std::string& prefix, int from,
                               int to, const std::string& value = "v") {
  std::vector<std::string> jar;
  for (int i = from; i < to; ++i) jar.push_back(cookie(domain, prefix + std::to_string(i), value));
  return jar;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CookieBound, KeepsTheNewestCookiesOfEachHostWithinItsCountAndBytes) {
  const CookieLimits limits;
  const std::string big(4096 - 3, 'x');  // name "bN" and value: 4,096 bytes a cookie at most
  const struct {
    const char* name;
    std::vector<std::string> jar;
    std::vector<std::string> kept;
  } cases[] = {
      {"within bounds", named("www.baidu.com", "c", 0, 50), named("www.baidu.com", "c", 0, 50)},
      {"count per host", named("www.baidu.com", "c", 0, 60), named("www.baidu.com", "c", 10, 60)},
      {"a domain cookie shares its host's bounds",
       named(".baidu.com", "d", 0, 30) + named("baidu.com", "h", 0, 30),
       named(".baidu.com", "d", 10, 30) + named("baidu.com", "h", 0, 30)},
      {"hosts apart", named("a.baidu.com", "c", 0, 50) + named("b.baidu.com", "c", 0, 50),
       named("a.baidu.com", "c", 0, 50) + named("b.baidu.com", "c", 0, 50)},
      {"bytes per host", named("www.baidu.com", "b", 0, 20, big) + named("x.baidu.com", "s", 0, 1),
       named("www.baidu.com", "b", 4, 20, big) + named("x.baidu.com", "s", 0, 1)},
      {"total count",
       named("h1", "c", 0, 50) + named("h2", "c", 0, 50) + named("h3", "c", 0, 50) +
           named("h4", "c", 0, 50) + named("h5", "c", 0, 50) + named("h6", "c", 0, 50) +
           named("h7", "c", 0, 50),
       named("h2", "c", 0, 50) + named("h3", "c", 0, 50) + named("h4", "c", 0, 50) +
           named("h5", "c", 0, 50) + named("h6", "c", 0, 50) + named("h7", "c", 0, 50)},
      {"an HTTP-only cookie counts like any other",
       std::vector<std::string>{"#HttpOnly_" + cookie("www.baidu.com", "old")} +
           named("www.baidu.com", "c", 0, 50),
       named("www.baidu.com", "c", 0, 50)},
  };
  for (const auto& c : cases) {
    CookieAges ages;
    EXPECT_EQ(ages.keep(c.jar, limits), c.kept) << c.name;
  }
}

// Ages last across calls: a cookie set again keeps its first age, so a service that floods the
// jar pushes out its old cookies first, however often it sets them again.
TEST(CookieBound, ACookieSetAgainKeepsItsAgeAndDroppedOnesAreForgotten) {
  CookieLimits limits;
  limits.per_host = 3;
  CookieAges ages;
  EXPECT_EQ(ages.keep(named("h", "c", 0, 3), limits), named("h", "c", 0, 3));
  // c0 comes again with a new value beside a new cookie: c0 is still the oldest.
  const std::vector<std::string> jar = {cookie("h", "c0", "new"), cookie("h", "c1"),
                                        cookie("h", "c2"), cookie("h", "n0")};
  EXPECT_EQ(ages.keep(jar, limits),
            (std::vector<std::string>{cookie("h", "c1"), cookie("h", "c2"), cookie("h", "n0")}));
  // c0 dropped is forgotten: set once more, it is new.
  const std::vector<std::string> again = {cookie("h", "c1"), cookie("h", "c2"), cookie("h", "n0"),
                                          cookie("h", "c0")};
  EXPECT_EQ(ages.keep(again, limits),
            (std::vector<std::string>{cookie("h", "c2"), cookie("h", "n0"), cookie("h", "c0")}));
}

}  // namespace
}  // namespace vantorel
