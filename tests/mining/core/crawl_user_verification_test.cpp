// While the user passes a verification page in the browser window, the crawl asks nothing,
// says so, and counts no pause down; once it is passed the walk goes on where it was.
#include <gtest/gtest.h>

#include <string>

#include "mining/core/crawl.h"
#include "support/fake_crawl_host.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::FakeCrawlHost;

TEST(CrawlUserVerification, NothingIsAskedWhileTheUserPassesItAndTheWalkGoesOnAfter) {
  FakeCrawlHost host;
  host.graph = {
      {"工具", {{"工具箱", "工具书"}, "9"}}, {"工具箱", {{}, "3"}}, {"工具书", {{}, "2"}}};
  std::int64_t now = 0;
  Crawl crawl(host, "search.test", [&] { return now; });
  const std::string seed = gbk("工具");
  crawl.start(seed, 500, true, true, true);
  host.deliver_all(crawl, seed);
  ASSERT_EQ(crawl.table().row_count(), 2);
  const std::size_t made = host.made.size();

  crawl.await_user(true);
  EXPECT_EQ(crawl.status().kind, CrawlStatus::Kind::verifying);
  EXPECT_EQ(status_text(crawl.status()), gbk("请在浏览器窗口中完成百度安全验证"));
  for (int i = 0; i < 10; ++i) {
    now += 1000;
    crawl.walk_tick(seed, false);
    crawl.expansion_tick(seed);
  }
  EXPECT_EQ(host.made.size(), made);
  EXPECT_EQ(crawl.status().kind, CrawlStatus::Kind::verifying);

  crawl.await_user(false);
  while (crawl.walk_timer_on && now < 60'000) {
    now += 500;
    crawl.walk_tick(seed, false);
    host.deliver_all(crawl, seed);
  }
  EXPECT_EQ(crawl.end(), CrawlEnd::completed);
  EXPECT_GT(host.made.size(), made);
}

// Stop while the user is at it ends the waiting with the crawl.
TEST(CrawlUserVerification, StopEndsTheWait) {
  FakeCrawlHost host;
  host.graph = {{"工具", {{"工具箱"}, "9"}}, {"工具箱", {{}, "3"}}};
  Crawl crawl(host, "search.test", [] { return std::int64_t{0}; });
  crawl.start(gbk("工具"), 500, false);
  crawl.await_user(true);
  crawl.stop();
  EXPECT_FALSE(crawl.awaiting_user());
  EXPECT_EQ(crawl.status().kind, CrawlStatus::Kind::ended);
  crawl.await_user(true);  // a notice that comes late changes nothing
  EXPECT_EQ(crawl.status().kind, CrawlStatus::Kind::ended);
}

}  // namespace
}  // namespace vantorel
