// How the crawl meets a service that tells programs from people, on injected time: the home
// page first for the session cookie, a pace that slows down after verification pages and
// recovers, and a service that keeps refusing told to the crawl's subscribers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/core/crawl.h"
#include "support/fake_crawl_host.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::FakeCrawlHost;
using testing::query_of;
using testing::Strings;

const std::string kHost = "search.test";

// A chain of keywords, each page bringing the next, so the walk has work for a long time.
std::map<std::string, FakeCrawlHost::Node> chain(int length) {
  std::map<std::string, FakeCrawlHost::Node> graph;
  std::string keyword = "工具";
  for (int i = 0; i < length; ++i) {
    const std::string next = "工具" + std::to_string(i);
    graph[keyword] = {{next}, std::to_string(i + 1)};
    keyword = next;
  }
  return graph;
}

struct Refusals : CrawlObserver {
  std::vector<ServiceRefusal> told;
  void service_refuses(ServiceRefusal why) override { told.push_back(why); }
};

struct PaceTest : ::testing::Test {
  struct Host : FakeCrawlHost {
    bool cookie = true;
    bool has_session_cookie() const override { return cookie; }
  } host;
  std::int64_t now = 0;
  Crawl crawl{host, kHost, [this] { return now; }};
  const std::string seed = gbk("工具");
  Refusals refusals;

  void SetUp() override {
    crawl.first_pause_seconds = 1;
    crawl.subscribe(refusals);
  }
  void TearDown() override { crawl.unsubscribe(refusals); }
  // One walk tick and its answers, then half a second.
  void tick() {
    crawl.walk_tick(seed, false);
    host.deliver_all(crawl, seed);
    now += 500;
  }
  std::size_t pages_asked() const {
    std::size_t pages = 0;
    for (const Tmyhttpget& r : host.made) pages += r.serial >= 0 && !r.suggestion;
    return pages;
  }
};

TEST_F(PaceTest, WithoutTheSessionCookieTheHomePageIsAskedFirstAndAfterAVerificationPause) {
  host.graph = chain(5);
  host.cookie = false;
  crawl.start(seed, 500, false);
  ASSERT_EQ(host.made.size(), 1u);
  EXPECT_EQ(host.made[0].url, "http://" + kHost + "/");
  host.deliver_all(crawl, seed);  // the home page answers (the jar still lacks the cookie)
  tick();                         // now the seed
  ASSERT_EQ(host.made.size(), 2u);
  EXPECT_EQ(query_of(host.made[1]), "工具");
  // A verification page: after the pause, the home page once more before the pages.
  host.blocked_pages = 1;
  tick();
  ASSERT_GT(crawl.pause_seconds_left(), 0);
  now += 2'000;
  const std::size_t made = host.made.size();
  for (int i = 0; i < Frontier::kSlowestPace && host.made.size() == made; ++i) tick();
  ASSERT_GT(host.made.size(), made);
  EXPECT_EQ(host.made[made].url, "http://" + kHost + "/");
  // With the cookie in the jar, no visit.
  host.cookie = true;
  host.blocked_pages = 1;
  for (int i = 0; i < 4; ++i) tick();
  now += 10'000;
  const std::size_t before = host.made.size();
  for (int i = 0; i < 8; ++i) tick();
  for (std::size_t i = before; i < host.made.size(); ++i) {
    EXPECT_NE(host.made[i].url, "http://" + kHost + "/") << i;
  }
}

TEST_F(PaceTest, ThePaceDoublesAtEachVerificationPageAndHalvesAfterTwentyPages) {
  host.graph = chain(400);
  crawl.start(seed, 500, false);
  host.deliver_all(crawl, seed);
  EXPECT_EQ(crawl.pace(), 1);
  for (const int expected : {2, 4, 8, 16, 16}) {
    host.blocked_pages = 1;
    const std::size_t asked = pages_asked();
    for (int i = 0; i < 32 && pages_asked() == asked; ++i) tick();
    EXPECT_EQ(crawl.pace(), expected);
    now += 1'000'000;  // past the pause
  }
  // At the slowest pace the walk asks once in sixteen ticks.
  const std::size_t asked = pages_asked();
  for (int i = 0; i < 64; ++i) tick();
  EXPECT_EQ(pages_asked() - asked, 4u);
  EXPECT_NE(gbk_to_utf8(status_text(crawl.status())).find("（已放慢：每 16 个间隔查询一次）"),
            std::string::npos)
      << gbk_to_utf8(status_text(crawl.status()));
  // Twenty pages read without a verification page: the pace halves.
  std::size_t read_before = static_cast<std::size_t>(crawl.record().pages_read);
  while (crawl.record().pages_read < read_before + 20) tick();
  EXPECT_EQ(crawl.pace(), 8);
  read_before = static_cast<std::size_t>(crawl.record().pages_read);
  while (crawl.record().pages_read < read_before + 60) tick();
  EXPECT_EQ(crawl.pace(), 1);
  tick();
  EXPECT_EQ(gbk_to_utf8(status_text(crawl.status())).find("已放慢"), std::string::npos);
}

TEST_F(PaceTest, AServiceThatKeepsRefusingIsTold) {
  const struct Case {
    const char* name;
    bool from_start;  // the service never answered
    bool blocked;     // verification pages rather than no answer
    std::vector<ServiceRefusal> told;
  } cases[] = {
      {"verification pages pause after pause",
       false,
       true,
       {ServiceRefusal::verification, ServiceRefusal::verification}},
      {"unreachable from the first request", true, false, {ServiceRefusal::unreachable}},
      {"an outage after the service answered", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host local;
    local.graph = chain(50);
    std::int64_t clock = 0;
    Crawl fresh{local, kHost, [&] { return clock; }};
    fresh.first_pause_seconds = 1;
    Refusals told;
    fresh.subscribe(told);
    local.unreachable = c.from_start;
    fresh.start(seed, 500, false, true, true);
    local.deliver_all(fresh, seed);
    local.unreachable = !c.blocked;
    local.blocked_pages = c.blocked ? 1'000'000 : 0;
    local.blocked_suggestions = local.blocked_pages;
    // Six pauses' worth: each is at most 2^5 s long.
    for (int i = 0; i < 400; ++i) {
      fresh.walk_tick(seed, false);
      local.deliver_all(fresh, seed);
      clock += 500;
    }
    EXPECT_EQ(told.told, c.told);
    fresh.unsubscribe(told);
  }
}

}  // namespace
}  // namespace vantorel
