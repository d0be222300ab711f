// The pace per host on its own, on a clock the tests move: which host a request counts for,
// when it may start, and that the table of hosts stays small without forgetting a host too soon.
#include "net/host_pace.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using Clock = HostPace::Clock;

TEST(PaceKey, NamesOneHostByItsNameAndPortWhateverTheSpelling) {
  const struct {
    std::string url;
    std::string key;
  } cases[] = {
      {"http://www.baidu.com/s?wd=1", "www.baidu.com:80"},
      {"http://WWW.Baidu.COM/s", "www.baidu.com:80"},
      {"http://www.baidu.com:80/s", "www.baidu.com:80"},
      {"http://www.baidu.com./s", "www.baidu.com:80"},
      {"https://www.baidu.com/s", "www.baidu.com:443"},
      {"http://www.baidu.com:8080/s", "www.baidu.com:8080"},
      {"http://127.0.0.1:5000/s?wd=%B9%A4", "127.0.0.1:5000"},
      {"http://[::1]:81/", "[::1]:81"},
      {"http://user:pw@host.example/", "host.example:80"},
      {"not an address", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pace_key(c.url), c.key) << c.url;
}

TEST(HostPace, AHostWaitsForItsGapAndNoOtherHost) {
  HostPace pace(100ms);
  const Clock::time_point t0{};
  EXPECT_TRUE(pace.try_start("a:80", t0));
  EXPECT_FALSE(pace.try_start("a:80", t0 + 99ms));
  EXPECT_EQ(pace.next_start("a:80", t0 + 99ms), t0 + 100ms);
  EXPECT_TRUE(pace.try_start("a:81", t0 + 1ms));  // another port is another host
  EXPECT_TRUE(pace.try_start("b:80", t0 + 1ms));
  EXPECT_EQ(pace.next_start("c:80", t0 + 5ms), t0 + 5ms);  // never started: at once
  EXPECT_TRUE(pace.try_start("a:80", t0 + 100ms));
  // The gap runs from the last start, not from the refused try.
  EXPECT_FALSE(pace.try_start("a:80", t0 + 150ms));
  EXPECT_EQ(pace.next_start("a:80", t0 + 150ms), t0 + 200ms);
  EXPECT_EQ(pace.next_start("a:80", t0 + 250ms), t0 + 250ms);
  EXPECT_TRUE(pace.try_start("a:80", t0 + 200ms));
}

TEST(HostPace, NoGapOrNoHostPacesNothing) {
  for (const Clock::duration gap : {Clock::duration::zero(), Clock::duration(-1ms)}) {
    HostPace pace(gap);
    const Clock::time_point t0{};
    EXPECT_TRUE(pace.try_start("a:80", t0));
    EXPECT_TRUE(pace.try_start("a:80", t0));
    EXPECT_EQ(pace.next_start("a:80", t0), t0);
    EXPECT_EQ(pace.hosts_noted(), 0u);
  }
  HostPace pace(1s);
  const Clock::time_point t0{};
  EXPECT_TRUE(pace.try_start("", t0));
  EXPECT_TRUE(pace.try_start("", t0));
  EXPECT_EQ(pace.next_start("", t0), t0);
}

// A crawl that meets many hosts keeps only those still within their gap, and never lets a host
// in its gap start early because the table was trimmed.
TEST(HostPace, ForgetsHostsWhoseGapHasPassedOnly) {
  HostPace pace(100ms);
  const Clock::time_point t0{};
  // One host after another, 200 ms apart: each finds the ones before it past their gap.
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(pace.try_start("seq" + std::to_string(i) + ":80", t0 + i * 200ms));
  }
  EXPECT_LT(pace.hosts_noted(), 200u);
  // Three hundred hosts at once: all within their gap when the table is trimmed.
  const Clock::time_point burst = t0 + 1000 * 200ms;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(pace.try_start("burst" + std::to_string(i) + ":80", burst));
  }
  for (int i = 0; i < 300; ++i) {
    EXPECT_FALSE(pace.try_start("burst" + std::to_string(i) + ":80", burst + 99ms)) << i;
  }
  EXPECT_TRUE(pace.try_start("burst0:80", burst + 100ms));
}

}  // namespace
}  // namespace vantorel
