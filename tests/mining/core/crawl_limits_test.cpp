// The walk's limits: how deep it goes, how many rows it adds, which words keep a keyword out;
// with the seed filter on and off, through the journal and a resume.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mining/core/crawl.h"
#include "mining/core/excluded_words.h"
#include "mining/core/journal.h"
#include "mining/core/journal_recorder.h"
#include "support/fake_crawl_host.h"
#include "support/request_query.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::FakeCrawlHost;
using Strings = std::vector<std::string>;

const std::string kHost = "search.test";

// Depth 1: the seed's answers; 2: theirs; 3: one more. "锤子" lacks the seed, so only an
// unfiltered walk takes it.
const std::map<std::string, FakeCrawlHost::Node> kGraph = {
    {"工具", {{"工具箱", "工具Pro", "工具书", "锤子"}, ""}},
    {"工具箱", {{"工具箱 钢", "工具箱 pro版"}, "100"}},
    {"工具Pro", {{"工具PRO 下载"}, "50"}},
    {"工具书", {{"工具书 推荐"}, "20"}},
    {"锤子", {{"锤子 工具"}, "7"}},
    {"工具箱 钢", {{"工具箱 钢 大"}, "3"}},
    {"工具箱 pro版", {{}, "2"}},
    {"工具PRO 下载", {{}, "1"}},
    {"工具书 推荐", {{}, "4"}},
    {"锤子 工具", {{}, "5"}},
    {"工具箱 钢 大", {{}, "6"}},
};

Strings rows_of(const KeywordTable& table) {
  Strings out;
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    out.push_back(gbk_to_utf8(table.keyword(i)) + "=" + table.count(i));
  }
  return out;
}

WalkLimits limits(std::int32_t depth, std::int32_t rows, const char* words) {
  return WalkLimits{depth, rows, split_words(gbk(words))};
}

// A crawl of kGraph with its walk answered tick by tick; `expansion` as asked.
struct LimitedCrawl {
  FakeCrawlHost host;
  Crawl crawl{host, kHost, [] { return std::int64_t{0}; }};
  std::string seed = gbk("工具");
  bool filter = true;

  LimitedCrawl() { host.graph = kGraph; }
  void start(const WalkLimits& walk, bool filter_on, bool expansion = false,
             bool suggestions = false) {
    filter = filter_on;
    crawl.start(CrawlSettings{seed, 500, expansion, filter_on, suggestions, false, walk});
    host.deliver_all(crawl, seed, filter);
  }
  // Ticks (the expansion every other one) until the walk ends; `each` after every tick.
  void run(int ticks, const std::function<void()>& each = {}) {
    for (int tick = 1; tick <= ticks && crawl.walk_timer_on; ++tick) {
      crawl.walk_tick(seed, false);
      if (tick % 2 == 0 && crawl.expansion_timer_on) crawl.expansion_tick(seed);
      host.deliver_all(crawl, seed, filter);
      if (each) each();
    }
  }
};

TEST(CrawlLimits, EachLimitBoundsTheWalkWithTheFilterOnAndOff) {
  const struct Case {
    const char* name;
    WalkLimits walk;
    bool filter;
    Strings rows;
    std::int64_t excluded;
  } cases[] = {
      {"no limit, filtered",
       {},
       true,
       {"工具箱=100", "工具Pro=50", "工具书=20", "工具箱 钢=3", "工具箱 pro版=2", "工具PRO 下载=1",
        "工具书 推荐=4", "工具箱 钢 大=6"},
       0},
      {"no limit, unfiltered",
       {},
       false,
       {"工具箱=100", "工具Pro=50", "工具书=20", "锤子=7", "工具箱 钢=3", "工具箱 pro版=2",
        "工具PRO 下载=1", "工具书 推荐=4", "锤子 工具=5", "工具箱 钢 大=6"},
       0},
      {"depth 1", limits(1, 0, ""), true, {"工具箱=100", "工具Pro=50", "工具书=20"}, 0},
      {"depth 2, unfiltered",
       limits(2, 0, ""),
       false,
       {"工具箱=100", "工具Pro=50", "工具书=20", "锤子=7", "工具箱 钢=3", "工具箱 pro版=2",
        "工具PRO 下载=1", "工具书 推荐=4", "锤子 工具=5"},
       0},
      {"5 rows, every one read",
       limits(0, 5, ""),
       true,
       {"工具箱=100", "工具Pro=50", "工具书=20", "工具箱 钢=3", "工具箱 pro版=2"},
       0},
      {"5 rows, unfiltered",
       limits(0, 5, ""),
       false,
       {"工具箱=100", "工具Pro=50", "工具书=20", "锤子=7", "工具箱 钢=3"},
       0},
      {"exclude in ASCII case",
       limits(0, 0, "PRO"),
       true,
       {"工具箱=100", "工具书=20", "工具箱 钢=3", "工具书 推荐=4", "工具箱 钢 大=6"},
       2},
      {"two words, the full-width comma too, unfiltered",
       limits(0, 0, " pro ，钢"),
       false,
       {"工具箱=100", "工具书=20", "锤子=7", "工具书 推荐=4", "锤子 工具=5"},
       3},
      // Once full, nothing more is counted as kept out.
      {"all three",
       limits(2, 4, "书"),
       false,
       {"工具箱=100", "工具Pro=50", "锤子=7", "工具箱 钢=3"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitedCrawl run;
    run.start(c.walk, c.filter);
    run.run(60);
    EXPECT_EQ(run.crawl.end(), CrawlEnd::completed);
    EXPECT_EQ(rows_of(run.crawl.table()), c.rows);
    EXPECT_EQ(run.crawl.excluded(), c.excluded);
    EXPECT_EQ(run.crawl.settings().limits, c.walk);
  }
}

// The search box is asked for a keyword's suggestions only while they could add a row: not
// past the depth limit, not once the table is full. Every page is still asked, for its count.
TEST(CrawlLimits, SuggestionsAreAskedOnlyWhileTheirAnswersCouldAddARow) {
  const Strings all_rows = {"工具箱",       "工具Pro",      "工具书",      "工具箱 钢",
                            "工具箱 pro版", "工具PRO 下载", "工具书 推荐", "工具箱 钢 大"};
  const struct Case {
    const char* name;
    WalkLimits walk;
    Strings suggested;
  } cases[] = {
      {"no limit",
       {},
       [&] {
         Strings s{"工具"};
         s.insert(s.end(), all_rows.begin(), all_rows.end());
         return s;
       }()},
      {"depth 1", limits(1, 0, ""), {"工具"}},
      {"depth 2", limits(2, 0, ""), {"工具", "工具箱", "工具Pro", "工具书"}},
      // The seed's page fills the table before its rows are asked.
      {"3 rows", limits(0, 3, ""), {"工具"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitedCrawl run;
    run.start(c.walk, true, false, true);
    run.run(60);
    EXPECT_EQ(run.crawl.end(), CrawlEnd::completed);
    EXPECT_EQ(run.host.queries_of(true), c.suggested);
    Strings pages = run.host.queries_of(false);
    EXPECT_EQ(pages.front(), "工具");
    pages.erase(pages.begin());
    Strings rows;
    for (const std::string& row : rows_of(run.crawl.table()))
      rows.push_back(row.substr(0, row.find('=')));
    EXPECT_EQ(pages, rows);
  }
}

// A full table makes the expansion ask no new suffix: the crawl completes once its rows and
// the queries already out are answered.
TEST(CrawlLimits, AFullTableEndsTheExpansionPass) {
  LimitedCrawl run;
  run.start(limits(0, 7, ""), true, true);
  std::size_t asked_when_full = 0;
  auto suffix_queries = [&] {
    std::size_t n = 0;
    for (const Tmyhttpget& r : run.host.made) n += r.suffix > 0 ? 1 : 0;
    return n;
  };
  run.run(200, [&] {
    if (run.crawl.rows_full() && asked_when_full == 0) asked_when_full = suffix_queries();
  });
  EXPECT_EQ(run.crawl.end(), CrawlEnd::completed);
  EXPECT_EQ(rows_of(run.crawl.table()),
            (Strings{"工具箱=100", "工具Pro=50", "工具书=20", "工具箱 钢=3", "工具箱 pro版=2",
                     "工具PRO 下载=1", "工具书 推荐=4"}));
  EXPECT_GT(asked_when_full, 0u);  // the pass had begun
  EXPECT_EQ(suffix_queries(), asked_when_full);
}

TEST(ExcludedWords, SplitTrimsDropsRepeatsAndMatchesWholeCharactersInAsciiCase) {
  EXPECT_EQ(split_words(gbk(" pro, 钢 ，,PRO，书 ")), (Strings{"pro", gbk("钢"), gbk("书")}));
  EXPECT_TRUE(split_words(gbk(" , ，")).empty());
  EXPECT_EQ(split_words(join_words(split_words(gbk("a,b c,书")))), split_words(gbk("a,b c,书")));

  // "乤" is 81 61 and "丄" 81 41: their trail bytes are "a" and "A", no letters.
  ASSERT_EQ(gbk("乤"), "\x81\x61");
  ASSERT_EQ(gbk("丄"), "\x81\x41");
  const struct {
    const char* words;
    const char* keyword;
    bool excluded;
  } cases[] = {
      {"Pro", "工具PRO下载", true}, {"PRO", "工具pro", true}, {"pro", "工具箱", false},
      {"钢", "工具箱 钢", true},    {"a", "乤", false},       {"A", "丄", false},
      {"a", "乤A", true},           {"书,a", "丄", false},    {" ", "工具 箱", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.words) + " in " + c.keyword);
    EXPECT_EQ(ExcludedWords(split_words(gbk(c.words))).excludes(gbk(c.keyword)), c.excluded);
  }
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The journal keeps each limit with the other settings; a journal without limits is written as
// before, and one whose limit the program never writes ends the replay before the crawl.
TEST(CrawlLimitsJournal, LimitsSurviveTheJournalAndOlderRecordsStayReadable) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  const std::string seed = gbk("工具");
  const CrawlSettings kept[] = {
      {seed, 500, true, true, false},
      {seed, 700, false, true, true, false, limits(3, 0, "")},
      {seed, 500, true, false, false, true, limits(0, 1000, "")},
      {seed, 500, true, true, false, false, limits(2, 50, "PRO,钢,书")},
  };
  for (const CrawlSettings& settings : kept) {
    SCOPED_TRACE(settings.delay);
    {
      JournalWriter writer(path);
      writer.started(settings);
    }
    KeywordTable table;
    const JournalReplay replay = replay_journal(path, table);
    ASSERT_TRUE(replay.started);
    EXPECT_EQ(replay.settings.limits, settings.limits);
    EXPECT_EQ(replay.settings.suggest, settings.suggest);
    EXPECT_EQ(replay.settings.suggest_only, settings.suggest_only);
    EXPECT_EQ(replay.settings.filter, settings.filter);
  }
  // No limit: the four fields of the first journals, nothing after them.
  {
    JournalWriter writer(path);
    writer.started(kept[0]);
  }
  const std::string bytes = file_bytes(path);
  EXPECT_EQ(bytes.size() - (bytes.find('\n') + 1), 8u + 1 + (4 + 4) + 4 + 4 + 4);

  // Limits out of their ranges are damage.
  for (const WalkLimits& bad :
       {WalkLimits{-1, 3, {}}, WalkLimits{1001, 0, {}}, WalkLimits{0, -5, {"x"}}}) {
    {
      JournalWriter writer(path);
      writer.started(CrawlSettings{seed, 500, true, true, false, false, bad});
    }
    KeywordTable table;
    EXPECT_FALSE(replay_journal(path, table).started) << bad.max_depth << "/" << bad.max_rows;
  }
}

// A limited crawl cut at any tick and resumed from its journal keeps its limits and ends with
// the table of the crawl that was not cut.
TEST(CrawlLimitsJournal, AResumedCrawlGoesOnWithTheSameLimits) {
  const WalkLimits walk = limits(2, 6, "pro");
  LimitedCrawl whole;
  whole.start(walk, false);
  whole.run(60);
  ASSERT_EQ(whole.crawl.end(), CrawlEnd::completed);
  const Strings expected = rows_of(whole.crawl.table());
  EXPECT_EQ(expected, (Strings{"工具箱=100", "工具书=20", "锤子=7", "工具箱 钢=3", "工具书 推荐=4",
                               "锤子 工具=5"}));

  testing::TempDir dir;
  for (int cut = 0; cut <= 6; ++cut) {
    SCOPED_TRACE(cut);
    const std::string path = dir / ("journal-" + std::to_string(cut));
    {
      LimitedCrawl first;
      JournalRecorder recorder(first.crawl);
      recorder.attach(std::make_unique<JournalWriter>(path));
      first.start(walk, false);
      first.run(cut);
      recorder.attach(nullptr);  // the process dies
    }
    FakeCrawlHost later;
    later.graph = kGraph;
    Crawl resumed{later, kHost, [] { return std::int64_t{0}; }};
    const JournalReplay replay = replay_journal(path, resumed.table());
    EXPECT_EQ(replay.settings.limits, walk);
    resumed.resume(replay);
    for (int tick = 0; tick < 60 && resumed.walk_timer_on; ++tick) {
      resumed.walk_tick(gbk("工具"), false);
      later.deliver_all(resumed, gbk("工具"), replay.settings.filter);
    }
    EXPECT_EQ(resumed.end(), CrawlEnd::completed);
    EXPECT_EQ(rows_of(resumed.table()), expected);
  }
}

}  // namespace
}  // namespace vantorel
