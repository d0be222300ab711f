#include "mining/core/crawl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "mining/core/search_service.h"
#include "support/fake_crawl_host.h"
#include "support/request_query.h"
#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::query_of;
using testing::serp_page;
using testing::verification_page;
using Strings = std::vector<std::string>;

const std::string kHost = "search.test";

using FakeHost = testing::FakeCrawlHost;

struct CrawlTest : ::testing::Test {
  FakeHost host;
  std::int64_t now = 0;  // the crawl's clock, in milliseconds
  Crawl crawl{host, kHost, [this] { return now; }};
  std::string seed = gbk("工具");
  bool filter_on = true;

  // Answers every pending request, oldest first (or newest first).
  void deliver_all(bool newest_first = false) {
    std::vector<Tmyhttpget> batch;
    batch.swap(host.pending);
    if (newest_first) std::reverse(batch.begin(), batch.end());
    for (const Tmyhttpget& request : batch) {
      crawl.page(request, host.reply_for(request), filter_on, seed);
    }
  }
  Strings keywords() const {
    Strings out;
    for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
      out.push_back(gbk_to_utf8(crawl.table().keyword(i)));
    }
    return out;
  }
  std::string status() const { return gbk_to_utf8(status_text(crawl.status())); }
  // Ticks and delivers until completion or the tick limit; returns the ticks taken.
  int run_to_completion(int limit = 100) {
    for (int tick = 1; tick <= limit; ++tick) {
      crawl.walk_tick(seed, true);
      if (crawl.table().querydone == 1) return tick;
      deliver_all();
    }
    return -1;
  }
};

TEST_F(CrawlTest, StartLowerCasesTheSeedAndRequestsIt) {
  EXPECT_EQ(status(), "给我一个关键词，我还你十万个关键词！！！");
  const std::string lowered = crawl.start(gbk("SEO工具Ab"), 500, true);
  EXPECT_EQ(lowered, gbk("seo工具ab"));
  ASSERT_EQ(host.pending.size(), 1u);
  EXPECT_EQ(host.pending[0].url, search_address(kHost, gbk("seo工具ab")));
  EXPECT_EQ(host.pending[0].tagstr, "-1");
  EXPECT_TRUE(crawl.walk_timer_on);
  EXPECT_TRUE(crawl.expansion_timer_on);
  EXPECT_EQ(crawl.walk_period, 500);
  EXPECT_EQ(crawl.expansion_period, 1000);
  EXPECT_FALSE(crawl.start_enabled);
  EXPECT_EQ(status(), "给我一个关键词，我还你十万个关键词！！！");  // unchanged by Start

  crawl.stop();
  crawl.start(gbk("x"), 100, false);
  EXPECT_FALSE(crawl.expansion_timer_on);
  EXPECT_EQ(crawl.expansion_period, 200);

  // The trail byte of a two-byte character is never taken for a capital.
  crawl.stop();
  EXPECT_EQ(crawl.start("\x81\x41Z", 500, false), "\x81\x41z");
}

TEST_F(CrawlTest, WalksBreadthFirstAndCompletesWhenTheLastRowsPageIsRead) {
  host.graph = {
      {"工具", {{"工具箱", "工具书"}, ""}},
      {"工具箱", {{"工具箱 钢", "工具书", "五金工具"}, "1,000"}},
      {"工具书", {{"工具书 在线"}, "200"}},
      {"工具箱 钢", {{}, "30"}},
      {"五金工具", {{}, "4"}},
      {"工具书 在线", {{}, "5"}},
  };
  crawl.start(seed, 500, false);
  deliver_all();
  EXPECT_EQ(keywords(), (Strings{"工具箱", "工具书"}));

  crawl.walk_tick(seed, true);
  EXPECT_EQ(host.tags.back(), "0");
  EXPECT_EQ(host.queries.back(), "工具箱");
  EXPECT_EQ(status(), "正在查询....工具书");  // the row of the next tick
  deliver_all();

  const int ticks = run_to_completion();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(keywords(), (Strings{"工具箱", "工具书", "工具箱 钢", "五金工具", "工具书 在线"}));
  const Strings counts = {"1000", "200", "30", "4", "5"};
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
    EXPECT_EQ(crawl.table().count(i), counts[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(crawl.table().row(i).serial, i + 1);
  }
  // Every row requested once, in order.
  EXPECT_EQ(host.tags, (Strings{"-1", "0", "1", "2", "3", "4"}));
  EXPECT_TRUE(host.pending.empty());
  EXPECT_EQ(crawl.table().querydone, 1);
  EXPECT_EQ(status(), "查询完毕！！");
  EXPECT_FALSE(crawl.walk_timer_on);
  EXPECT_FALSE(crawl.expansion_timer_on);
  EXPECT_TRUE(crawl.start_enabled);

  // A page arriving after completion (a second answer for the last row) still merges.
  host.graph["工具书 在线"].related = {"工具书 在线 免费"};
  crawl.page(Tmyhttpget{search_address(kHost, gbk("工具书 在线")), "4", crawl.generation, 5},
             host.page_for("工具书 在线"), filter_on, seed);
  EXPECT_EQ(keywords().back(), "工具书 在线 免费");
  EXPECT_EQ(crawl.table().count(5), "0");
}

TEST_F(CrawlTest, TicksWithoutRowsDoNothingAndASingleRowIsRequestedOnce) {
  host.graph = {{"工具", {{"工具箱"}, ""}}};
  crawl.start(seed, 500, false);
  crawl.walk_tick(seed, true);
  EXPECT_EQ(host.queries.size(), 1u);
  EXPECT_EQ(status(), "给我一个关键词，我还你十万个关键词！！！");
  deliver_all();
  for (int i = 0; i < 3; ++i) crawl.walk_tick(seed, true);
  EXPECT_EQ(host.tags, (Strings{"-1", "0"}));  // its page is still on its way
  EXPECT_EQ(status(), "正在查询....工具箱");
  EXPECT_EQ(crawl.walkindex, 0);
}

TEST_F(CrawlTest, CompletionLooksOnlyAtTheLastRow) {
  host.graph = {{"工具", {{"工具a", "工具b"}, ""}}, {"工具b", {{}, "9"}}};
  crawl.start(seed, 500, false);
  deliver_all();
  EXPECT_GT(run_to_completion(), 0);
  EXPECT_EQ(crawl.table().count(0), "0");  // its page held no figure
  EXPECT_EQ(crawl.table().count(1), "9");
}

// Pages since 2024 show no figure: a crawl over them completes with every count "0", and no
// row is asked for twice while the walk waits at the end of the table.
TEST_F(CrawlTest, PagesWithoutAFigureCompleteTheCrawlAskingForEachRowOnce) {
  host.graph = {{"工具", {{"工具a", "工具b"}, ""}},
                {"工具a", {{"工具a1"}, ""}},
                {"工具b", {{"工具a", "工具b2"}, ""}}};
  crawl.start(seed, 500, false);
  deliver_all();
  EXPECT_GT(run_to_completion(40), 0);
  EXPECT_EQ(keywords(), (Strings{"工具a", "工具b", "工具a1", "工具b2"}));
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
    EXPECT_EQ(crawl.table().count(i), "0") << i;
  }
  EXPECT_EQ(host.queries, (Strings{"工具", "工具a", "工具b", "工具a1", "工具b2"}));
  EXPECT_EQ(crawl.end(), CrawlEnd::completed);
  EXPECT_EQ(status(), "查询完毕！！");

  // The walk that stands on a row whose request is out moves on once rows come after it,
  // without asking for that row again.
  FakeHost slow;
  slow.graph = host.graph;
  Crawl waiting{slow, kHost, [] { return std::int64_t{0}; }};
  waiting.start(seed, 500, false);
  auto deliver = [&] {
    std::vector<Tmyhttpget> batch;
    batch.swap(slow.pending);
    for (const Tmyhttpget& r : batch) waiting.page(r, slow.reply_for(r), true, seed);
  };
  deliver();
  for (int tick = 0; tick < 4; ++tick) waiting.walk_tick(seed, false);  // 工具a, then 工具b
  EXPECT_EQ(slow.queries, (Strings{"工具", "工具a", "工具b"}));
  deliver();  // 工具a1 and 工具b2 come after the waiting walk
  for (int tick = 0; tick < 20 && waiting.table().querydone == 0; ++tick) {
    waiting.walk_tick(seed, false);
    deliver();
  }
  EXPECT_EQ(waiting.table().querydone, 1);
  EXPECT_EQ(slow.queries, (Strings{"工具", "工具a", "工具b", "工具a1", "工具b2"}));
}

TEST_F(CrawlTest, StopKeepsTheTableAndQuerydone) {
  crawl.stop();  // while idle: only the status
  EXPECT_EQ(status(), "停止查询！！");
  EXPECT_TRUE(crawl.start_enabled);
  EXPECT_EQ(crawl.end(), CrawlEnd::idle);

  host.graph = {{"工具", {{"工具a"}, ""}}, {"工具a", {{}, "3"}}};
  crawl.start(seed, 500, true);
  deliver_all();
  crawl.walk_tick(seed, true);
  crawl.stop();
  EXPECT_FALSE(crawl.walk_timer_on);
  EXPECT_FALSE(crawl.expansion_timer_on);
  EXPECT_TRUE(crawl.start_enabled);
  EXPECT_EQ(crawl.table().querydone, 0);
  deliver_all();  // pages in flight still arrive after Stop
  EXPECT_EQ(crawl.table().count(0), "3");

  // A second crawl, expansion on: its completion cuts the pass.
  host.graph["工具 二"] = {{"工具 二a", "工具 二b"}, ""};
  host.graph["工具 二b"] = {{}, "4"};
  seed = gbk("工具 二");
  crawl.start(seed, 500, true);
  deliver_all();
  crawl.expansion_tick(seed);
  EXPECT_TRUE(crawl.expansion_timer_on);
  EXPECT_GT(run_to_completion(), 0);
  EXPECT_FALSE(crawl.expansion_timer_on);
  EXPECT_EQ(status(), "查询完毕！！");
  crawl.stop();
  EXPECT_EQ(crawl.table().querydone, 1);
  EXPECT_EQ(crawl.end(), CrawlEnd::completed);
  EXPECT_EQ(status(), "停止查询！！");
}

TEST_F(CrawlTest, SecondStartNumbersFromOneAndSkipsSeenKeywords) {
  host.graph = {{"工具", {{"工具a", "工具b"}, ""}},
                {"工具a", {{}, "1"}},
                {"工具b", {{}, "2"}},
                {"工具 新", {{"工具a", "工具c"}, ""}}};
  crawl.start(seed, 500, false);
  deliver_all();
  ASSERT_GT(run_to_completion(), 0);
  deliver_all();

  seed = gbk("工具");
  crawl.start(seed, 500, false);
  deliver_all();
  EXPECT_EQ(crawl.table().row_count(), 0);  // the same seed finds only seen keywords
  crawl.walk_tick(seed, true);
  EXPECT_EQ(host.pending.size(), 0u);

  crawl.start(gbk("工具 新"), 500, false);
  deliver_all();
  EXPECT_EQ(keywords(), (Strings{"工具c"}));
  EXPECT_EQ(crawl.table().row(0).serial, 1);
  EXPECT_EQ(crawl.walkindex, 0);
}

TEST_F(CrawlTest, PagesOfAnEarlierCrawlAreSetAside) {
  host.graph = {{"工具", {{"工具a", "工具b"}, ""}}, {"工具a", {{"工具 旧"}, "7"}}};
  crawl.start(seed, 500, false);
  deliver_all();
  crawl.walk_tick(seed, true);  // requests 工具a as row 0
  std::vector<Tmyhttpget> late;
  late.swap(host.pending);

  host.graph["工具 x"] = {{"工具x1"}, ""};
  crawl.start(gbk("工具 x"), 500, false);
  deliver_all();
  const PageOutcome outcome = crawl.page(late[0], host.page_for("工具a"), filter_on, seed);
  EXPECT_TRUE(outcome.set_aside);
  EXPECT_EQ(keywords(), (Strings{"工具x1"}));
  EXPECT_EQ(crawl.table().count(0), "0");
}

TEST_F(CrawlTest, ReplyOrderDoesNotMatter) {
  host.graph = {{"工具", {{"工具a", "工具b"}, ""}}, {"工具a", {{}, "1"}}, {"工具b", {{}, "2"}}};
  crawl.start(seed, 500, false);
  deliver_all();
  crawl.walk_tick(seed, true);
  crawl.walk_tick(seed, true);
  deliver_all(/*newest_first=*/true);
  EXPECT_EQ(crawl.table().count(0), "1");
  EXPECT_EQ(crawl.table().count(1), "2");
}

TEST_F(CrawlTest, ShareRunsBeforeTheTimersStopAndOnlyAboveFiveHundredRows) {
  for (const int rows : {501, 502}) {
    FakeHost local;
    Crawl c(local, kHost);
    // A page yields at most kRelatedLimit rows: the seed's page and row 0's page make them.
    Strings related;
    Strings more;
    for (int i = 0; i < rows; ++i) {
      (i < static_cast<int>(kRelatedLimit) ? related : more).push_back("工具" + std::to_string(i));
    }
    local.graph = {
        {"工具", {related, ""}}, {related.front(), {more, ""}}, {more.back(), {{}, "1"}}};
    bool state_at_share_ok = false;
    local.on_share = [&](const KeywordTable& table, std::string_view s) {
      state_at_share_ok = c.walk_timer_on && !c.start_enabled && table.querydone == 1 &&
                          s == gbk("工具 改") && table.row_count() == rows;
    };
    c.start(seed, 500, true);
    for (Tmyhttpget& r : local.pending) c.page(r, local.page_for("工具"), true, seed);
    local.pending.clear();
    c.walk_tick(gbk("工具"), true);
    for (Tmyhttpget& r : local.pending) c.page(r, local.page_for(related.front()), true, seed);
    local.pending.clear();
    ASSERT_EQ(c.table().row_count(), rows);
    c.walkindex = rows - 1;
    c.walk_tick(gbk("工具"), true);
    for (Tmyhttpget& r : local.pending) c.page(r, local.page_for(more.back()), true, seed);
    c.walk_tick(gbk("工具 改"), true);  // the seed box as it stands at completion
    EXPECT_EQ(c.table().querydone, 1);
    EXPECT_EQ(local.shares, rows == 502 ? 1 : 0) << rows;
    if (rows == 502) {
      EXPECT_TRUE(state_at_share_ok);
    }
    EXPECT_FALSE(c.walk_timer_on);
  }
}

TEST_F(CrawlTest, ShareIsSkippedWhenSharingIsOff) {
  Strings related;
  Strings more;  // row 0's page: a page yields at most kRelatedLimit rows
  for (int i = 0; i < 600; ++i) (i < 300 ? related : more).push_back("工具" + std::to_string(i));
  host.graph = {{"工具", {related, ""}}, {related.front(), {more, ""}}, {more.back(), {{}, "1"}}};
  crawl.start(seed, 500, false);
  deliver_all();
  crawl.walk_tick(seed, false);
  deliver_all();
  ASSERT_EQ(crawl.table().row_count(), 600);
  crawl.walkindex = 599;
  crawl.walk_tick(seed, false);
  deliver_all();
  crawl.walk_tick(seed, false);
  EXPECT_EQ(crawl.table().querydone, 1);
  EXPECT_EQ(host.shares, 0);
}

TEST_F(CrawlTest, DelayChangeSetsBothPeriodsAndPanelTwo) {
  EXPECT_EQ(gbk_to_utf8(delay_text(500)), "延时：500毫秒");
  crawl.change_delay(10000);
  EXPECT_EQ(crawl.walk_period, 10000);
  EXPECT_EQ(crawl.expansion_period, 20000);
}

TEST_F(CrawlTest, ExpansionWaitsForTwoRowsThenQueriesEverySuffixOnce) {
  host.graph = {{"工具", {{"工具a"}, ""}}, {"工具 c", {{"工具b"}, ""}}};
  crawl.start(seed, 500, true);
  deliver_all();
  crawl.expansion_tick(seed);  // one row only: nothing
  EXPECT_EQ(host.queries.size(), 1u);

  crawl.walk_tick(seed, true);
  host.graph["工具a"] = {{"工具a2"}, ""};
  deliver_all();
  ASSERT_EQ(crawl.table().row_count(), 2);
  crawl.expansion_tick(seed);
  EXPECT_EQ(host.queries.back(), "工具 c");
  EXPECT_EQ(host.tags.back(), "-1");
  EXPECT_EQ(status(), "正在联想....工具 c");
  crawl.expansion_tick(gbk("改了"));  // the seed box as it stands, not lower-cased
  EXPECT_EQ(host.queries.back(), "改了 d");
  crawl.expansion_tick("");
  EXPECT_EQ(host.queries.back(), " e");

  const std::size_t before = host.queries.size();
  while (crawl.expansion_timer_on) {
    crawl.expansion_tick(seed);
    deliver_all();
  }
  // Rows 2 to 3536: 3,535 queries in the pass, the last one the last character.
  EXPECT_EQ(host.queries.size() - before + 3, 3535u);
  EXPECT_EQ(host.queries.back(), "工具 矗");
  EXPECT_EQ(status(), "联想完成！！");
  EXPECT_EQ(crawl.suffixround, 2);
  EXPECT_EQ(crawl.suffixindex, 1);
}

TEST_F(CrawlTest, StopCutsThePassAndStartBeginsAgainAtC) {
  host.graph = {{"工具", {{"工具a", "工具b"}, ""}}};
  crawl.start(seed, 500, true);
  deliver_all();
  for (int i = 0; i < 5; ++i) crawl.expansion_tick(seed);
  EXPECT_EQ(host.queries.back(), "工具 g");
  crawl.stop();
  EXPECT_FALSE(crawl.expansion_timer_on);

  host.graph = {{"工具 z", {{"工具 z1", "工具 z2"}, ""}}};
  crawl.start(gbk("工具 z"), 500, true);
  deliver_all();
  crawl.expansion_tick(gbk("工具 z"));
  EXPECT_EQ(host.queries.back(), "工具 z c");
}

// What an undisturbed crawl of `graph` ends with: keywords and counts, UTF-8.
Strings undisturbed_table(const std::map<std::string, FakeHost::Node>& graph) {
  FakeHost host;
  host.graph = graph;
  Crawl crawl{host, kHost, [] { return std::int64_t{0}; }};
  const std::string seed = gbk("工具");
  crawl.start(seed, 500, false);
  for (int tick = 0; tick < 100 && crawl.table().querydone == 0; ++tick) {
    std::vector<Tmyhttpget> batch;
    batch.swap(host.pending);
    for (const Tmyhttpget& r : batch) crawl.page(r, host.page_for(query_of(r)), true, seed);
    crawl.walk_tick(seed, false);
  }
  Strings rows;
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
    rows.push_back(gbk_to_utf8(crawl.table().keyword(i)) + "=" + crawl.table().count(i));
  }
  return rows;
}

const std::map<std::string, FakeHost::Node> kFaultGraph = {
    {"工具", {{"工具箱", "工具书"}, ""}},
    {"工具箱", {{"工具箱 钢", "五金工具"}, "1,000"}},
    {"工具书", {{"工具书 在线"}, "200"}},
    {"工具箱 钢", {{}, "30"}},
    {"五金工具", {{}, "4"}},
    {"工具书 在线", {{}, "5"}},
};

TEST_F(CrawlTest, BlockedPagesPauseTheCrawlWhichThenEndsAsAnUndisturbedOne) {
  host.graph = kFaultGraph;
  crawl.start(seed, 500, true);
  deliver_all();
  host.blocked_pages = 2;
  crawl.walk_tick(seed, true);
  crawl.walk_tick(seed, true);
  deliver_all();  // both pages come back blocked
  // What the crawl read and met is told with the pause, so blocked is told from empty.
  EXPECT_EQ(status(), "搜索服务要求安全验证，暂停 60 秒后继续；已读结果页 1 个，遇到安全验证 2 次");
  EXPECT_EQ(crawl.pause_seconds_left(), 60);
  EXPECT_EQ(crawl.table().count(0), "0");  // nothing read from a blocked page
  EXPECT_EQ(crawl.retries_waiting(), 2u);

  // Held: neither the walk nor the expansion asks anything; Start stays disabled.
  const std::size_t asked = host.queries.size();
  now += 59'500;
  crawl.walk_tick(seed, true);
  crawl.expansion_tick(seed);
  EXPECT_EQ(host.queries.size(), asked);
  EXPECT_EQ(status(), "搜索服务要求安全验证，暂停 1 秒后继续；已读结果页 1 个，遇到安全验证 2 次");
  EXPECT_TRUE(crawl.walk_timer_on);
  EXPECT_FALSE(crawl.start_enabled);

  // After the pause the blocked rows are asked again first, then the walk goes on.
  now += 500;
  for (int tick = 0; tick < 100 && crawl.table().querydone == 0; ++tick) {
    crawl.walk_tick(seed, false);
    deliver_all();
  }
  ASSERT_EQ(crawl.table().querydone, 1);
  Strings rows;
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
    rows.push_back(keywords()[static_cast<std::size_t>(i)] + "=" + crawl.table().count(i));
  }
  EXPECT_EQ(rows, undisturbed_table(kFaultGraph));
  EXPECT_EQ(crawl.failed(), 0);
}

TEST_F(CrawlTest, PausesGrowWhilePagesStayBlockedAndResetAfterAGoodPage) {
  host.graph = kFaultGraph;
  crawl.start(seed, 500, false);
  deliver_all();
  // After verification pages the walk asks on every few ticks only: ticks until it asks.
  auto tick_until_asked = [&] {
    const std::size_t asked = host.queries.size();
    for (int tick = 0; tick < Frontier::kSlowestPace && host.queries.size() == asked; ++tick) {
      crawl.walk_tick(seed, true);
    }
    deliver_all();
  };
  const std::vector<int> expected = {60, 120, 240, 480, 900, 900};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    host.blocked_pages = 1;
    tick_until_asked();  // the first row, or its retry once a pause has passed
    EXPECT_EQ(crawl.pause_seconds_left(), expected[i]) << "pause " << i;
    now += std::int64_t{expected[i]} * 1000;
  }
  tick_until_asked();  // a good page
  host.blocked_pages = 1;
  tick_until_asked();
  EXPECT_EQ(crawl.pause_seconds_left(), 60);

  crawl.stop();  // Stop still works during a pause
  EXPECT_EQ(status(), "停止查询！！");
  EXPECT_EQ(crawl.pause_seconds_left(), 0);
}

TEST_F(CrawlTest, FailedRequestsAreMadeAgainUpToThreeTimesInAll) {
  struct Case {
    const char* name;
    int failures;
    const char* count;  // the row's count at the end
    int failed;
  };
  for (const Case& c : {Case{"fails twice, then answers", 2, "5", 0},
                        Case{"fails three times: given up", 3, "0", 1}}) {
    SCOPED_TRACE(c.name);
    FakeHost local;
    local.graph = {
        {"工具", {{"工具箱", "工具书"}, ""}}, {"工具箱", {{}, "7"}}, {"工具书", {{}, "5"}}};
    local.page_failures["工具书"] = c.failures;
    Crawl fresh{local, kHost, [] { return std::int64_t{0}; }};
    fresh.start(seed, 500, false);
    int ticks = 0;
    for (; ticks < 50 && fresh.table().querydone == 0; ++ticks) {
      std::vector<Tmyhttpget> batch;
      batch.swap(local.pending);
      for (const Tmyhttpget& r : batch) fresh.page(r, local.reply_for(r), true, seed);
      fresh.walk_tick(seed, false);
    }
    EXPECT_EQ(fresh.table().querydone, 1);  // completes either way
    EXPECT_EQ(fresh.table().count(1), c.count);
    EXPECT_EQ(fresh.failed(), c.failed);
    EXPECT_EQ(std::count(local.queries.begin(), local.queries.end(), "工具书"),
              std::min(c.failures + 1, 3))
        << "requests of the failing row";
  }
}

TEST_F(CrawlTest, FailingSuffixQueriesAreMadeAgainByTheExpansionNotTheWalk) {
  host.graph = {{"工具", {{"工具a", "工具b", "工具c"}, ""}},
                {"工具a", {{}, "1"}},
                {"工具b", {{}, "2"}},
                {"工具c", {{}, "3"}}};
  host.suffix_pages_fail = true;
  crawl.start(seed, 500, true);
  deliver_all();
  int walk_ticks = 0;
  for (; walk_ticks < 20 && crawl.table().querydone == 0; ++walk_ticks) {
    crawl.walk_tick(seed, false);
    if (walk_ticks % 2 == 1) crawl.expansion_tick(seed);
    deliver_all();
  }
  EXPECT_EQ(crawl.table().querydone, 1);
  // Three rows, and the last once more, until the failing suffix query is given up: the crawl
  // completes only when none of its requests is still to be made.
  EXPECT_LE(walk_ticks, 7);
  // The failed suffix query was asked again, on expansion ticks, up to its attempts.
  EXPECT_EQ(std::count(host.queries.begin(), host.queries.end(), "工具 c"), Crawl::kMaxAttempts);
}

// The pass ends only when its last suffix pages are answered: one still on its way that fails
// is made again by the expansion, and its keywords join the table.
TEST_F(CrawlTest, TheExpansionPassWaitsForItsLastPageAndMakesAFailedOneAgain) {
  host.graph = {
      {"工具", {{"工具a"}, ""}}, {"工具a", {{"工具a2"}, ""}}, {"工具 矗", {{"工具矗"}, ""}}};
  host.page_failures["工具 矗"] = 1;
  crawl.start(seed, 500, true);
  deliver_all();
  crawl.walk_tick(seed, true);
  deliver_all();
  ASSERT_EQ(crawl.table().row_count(), 2);
  while (crawl.expansion_timer_on) {
    crawl.expansion_tick(seed);
    if (!host.pending.empty() && query_of(host.pending.back()) == "工具 矗") break;
    deliver_all();
  }
  ASSERT_EQ(host.queries.back(), "工具 矗");
  crawl.expansion_tick(seed);
  EXPECT_TRUE(crawl.expansion_timer_on) << "the pass ended with its last page on its way";
  deliver_all();  // it fails
  crawl.expansion_tick(seed);
  EXPECT_EQ(std::count(host.queries.begin(), host.queries.end(), "工具 矗"), 2);
  deliver_all();
  while (crawl.expansion_timer_on) crawl.expansion_tick(seed);
  EXPECT_EQ(keywords().back(), "工具矗");
  EXPECT_EQ(status(), "联想完成！！");
}

TEST_F(CrawlTest, AFullPoolHoldsTheWalkWithoutSkippingARow) {
  host.graph = kFaultGraph;
  crawl.start(seed, 500, true);
  deliver_all();
  host.room = false;
  crawl.walk_tick(seed, true);
  crawl.expansion_tick(seed);
  EXPECT_EQ(host.queries.size(), 1u);  // the seed only
  EXPECT_EQ(crawl.walkindex, 0);
  EXPECT_EQ(crawl.suffixindex, 1);
  host.room = true;
  crawl.walk_tick(seed, true);
  EXPECT_EQ(host.queries.back(), "工具箱");
}

TEST_F(CrawlTest, ASeedPageWithoutNewRowsEndsTheCrawlAtOnce) {
  struct Case {
    const char* name;
    Strings related;
    int seed_failures;
    const char* status;
  };
  const Case cases[] = {
      {"all seen before", {"工具箱"}, 0, "没有新关键词：本次运行中已出现过的关键词不再加入"},
      {"all left out by the filter",
       {"锤子", "扳手"},
       0,
       "没有新关键词：种子关键词结果页的相关搜索都不含种子关键词"},
      {"no related searches", {}, 0, "没有新关键词：种子关键词的结果页没有相关搜索"},
      {"seed page never comes", {"工具箱"}, 3, "查询失败：种子关键词的结果页取不到"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost local;
    Crawl fresh{local, kHost, [] { return std::int64_t{0}; }};
    // An earlier crawl of the run has seen "工具箱".
    local.graph = {{"工具", {{"工具箱"}, ""}}};
    fresh.start(seed, 500, true);
    fresh.page(local.pending.at(0), local.page_for("工具"), true, seed);
    local.pending.clear();
    local.graph = {{"工具", {c.related, ""}}};
    local.page_failures["工具"] = c.seed_failures;
    fresh.start(seed, 500, true);
    for (int tick = 0; tick < 10 && fresh.walk_timer_on; ++tick) {
      std::vector<Tmyhttpget> batch;
      batch.swap(local.pending);
      for (const Tmyhttpget& r : batch) fresh.page(r, local.reply_for(r), true, seed);
      fresh.walk_tick(seed, true);
    }
    EXPECT_EQ(gbk_to_utf8(status_text(fresh.status())), c.status);
    EXPECT_FALSE(fresh.walk_timer_on);
    EXPECT_FALSE(fresh.expansion_timer_on);
    EXPECT_TRUE(fresh.start_enabled);
    EXPECT_EQ(local.shares, 0);
  }
}

// The service out of reach for a while, during the walk and during the expansion: the crawl
// pauses as for a verification page, spends no attempt, never completes meanwhile, and ends
// with the table of an undisturbed crawl.
TEST_F(CrawlTest, AnOutageIsWaitedOutAndTheTableIsTheUndisturbedOne) {
  for (const bool during_expansion : {false, true}) {
    SCOPED_TRACE(during_expansion ? "during the expansion" : "during the walk");
    FakeHost local;
    local.graph = kFaultGraph;
    std::int64_t clock = 0;
    Crawl fresh{local, kHost, [&] { return clock; }};
    fresh.first_pause_seconds = 5;
    auto deliver = [&] {
      std::vector<Tmyhttpget> batch;
      batch.swap(local.pending);
      for (const Tmyhttpget& r : batch) fresh.page(r, local.reply_for(r), true, seed);
    };
    fresh.start(seed, 500, during_expansion);
    deliver();
    local.unreachable = true;
    for (int tick = 0; tick < 4; ++tick) {
      fresh.walk_tick(seed, false);
      if (during_expansion) fresh.expansion_tick(seed);
      deliver();
      clock += 500;
    }
    EXPECT_TRUE(gbk_to_utf8(status_text(fresh.status())).starts_with("网络不通，暂停 "))
        << gbk_to_utf8(status_text(fresh.status()));
    EXPECT_GT(fresh.pause_seconds_left(), 0);
    EXPECT_EQ(fresh.end(), CrawlEnd::running);
    // Ten seconds of outage: pauses come and go, nothing completes, nothing is given up.
    for (int tick = 0; tick < 20; ++tick) {
      fresh.walk_tick(seed, false);
      if (during_expansion) fresh.expansion_tick(seed);
      deliver();
      clock += 500;
    }
    EXPECT_EQ(fresh.end(), CrawlEnd::running);
    EXPECT_EQ(fresh.failed(), 0);
    local.unreachable = false;
    clock += 60'000;  // past any pause
    for (int tick = 0; tick < 200 && fresh.walk_timer_on; ++tick) {
      fresh.walk_tick(seed, false);
      // The expansion's requests put back in the outage are made again by its own timer.
      if (during_expansion && fresh.expansion_timer_on) fresh.expansion_tick(seed);
      deliver();
      clock += 500;
    }
    ASSERT_EQ(fresh.end(), CrawlEnd::completed);
    EXPECT_EQ(fresh.failed(), 0);
    EXPECT_EQ(gbk_to_utf8(status_text(fresh.status())), "查询完毕！！");
    std::map<std::string, std::string> got;
    for (std::int32_t i = 0; i < fresh.table().row_count(); ++i) {
      got[gbk_to_utf8(fresh.table().keyword(i))] = fresh.table().count(i);
    }
    for (const std::string& row : undisturbed_table(kFaultGraph)) {
      const std::size_t eq = row.rfind('=');
      EXPECT_EQ(got[row.substr(0, eq)], row.substr(eq + 1)) << row;
    }
  }
}

// A keyword whose own request keeps failing while the others succeed is given up after three
// attempts, whatever the failure; the table is then incomplete: the status says so and the
// table is not shared.
TEST_F(CrawlTest, AKeywordFailingAloneIsGivenUpAndTheCompletionSaysSo) {
  for (const long failure : {404L, 503L, 0L}) {
    SCOPED_TRACE(failure);
    FakeHost local;
    local.graph = {{"工具", {{"工具箱", "工具书"}, ""}},
                   {"工具箱", {{"工具箱 钢"}, "7"}},
                   {"工具书", {{}, "5"}},
                   {"工具箱 钢", {{}, "3"}}};
    local.page_failures["工具箱"] = 99;
    local.failure_status = failure;
    Crawl fresh{local, kHost, [] { return std::int64_t{0}; }};
    fresh.start(seed, 500, false);
    for (int tick = 0; tick < 50 && fresh.walk_timer_on; ++tick) {
      std::vector<Tmyhttpget> batch;
      batch.swap(local.pending);
      for (const Tmyhttpget& r : batch) fresh.page(r, local.reply_for(r), true, seed);
      fresh.walk_tick(seed, true);
    }
    EXPECT_EQ(fresh.end(), CrawlEnd::completed);
    EXPECT_EQ(fresh.failed(), 1);
    EXPECT_EQ(std::count(local.queries.begin(), local.queries.end(), "工具箱"), 3);
    EXPECT_EQ(gbk_to_utf8(status_text(fresh.status())),
              "查询完毕！！，有 1 个关键词的结果页取不到");
    EXPECT_EQ(local.shares, 0);
  }
}

// After Stop or completion, a late page, verification page or failure changes no status,
// starts no pause and spends no retry; Stop resets the pause length.
TEST_F(CrawlTest, StopAndCompletionAreFinal) {
  host.graph = kFaultGraph;
  crawl.start(seed, 500, false);
  deliver_all();
  crawl.walk_tick(seed, false);
  crawl.walk_tick(seed, false);
  const std::vector<Tmyhttpget> late = host.pending;
  host.pending.clear();
  crawl.stop();
  crawl.page(late[0], PageReply{true, verification_page(), {}}, true, seed);
  crawl.page(late[1], PageReply{false, {}, {}, 0}, true, seed);
  crawl.page(late[1], PageReply{false, {}, {}, 0}, true, seed);
  EXPECT_EQ(status(), "停止查询！！");
  EXPECT_EQ(crawl.pause_seconds_left(), 0);
  EXPECT_EQ(crawl.retries_waiting(), 0u);
  EXPECT_FALSE(crawl.walk_timer_on);

  // A blocked page doubles the next pause; Stop and Start begin again at the first. Each
  // Start takes a seed whose page still brings a keyword not seen in this run.
  for (const char* next : {"工具箱", "工具书"}) {
    crawl.stop();
    seed = gbk(next);
    crawl.start(seed, 500, false);
    deliver_all();
    host.blocked_pages = 1;
    crawl.walk_tick(seed, false);
    deliver_all();
    EXPECT_EQ(crawl.pause_seconds_left(), 60) << next;
  }

  // Completed: a late verification page leaves the final status.
  now += 60'000;
  ASSERT_GT(run_to_completion(), 0);
  crawl.page(late[0], PageReply{true, verification_page(), {}}, true, seed);
  EXPECT_EQ(status(), "查询完毕！！");
  EXPECT_EQ(crawl.pause_seconds_left(), 0);
}

}  // namespace
}  // namespace vantorel
