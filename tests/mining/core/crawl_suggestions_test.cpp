// The crawl with the search box's suggestions as a second source of keywords, on injected
// time: what they add and where, how they are paced, retried and paused, and how a journaled
// crawl goes on with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/atomic_file.h"
#include "mining/core/crawl.h"
#include "mining/core/journal.h"
#include "mining/core/journal_recorder.h"
#include "mining/core/suffix_table.h"
#include "support/fake_crawl_host.h"
#include "support/request_query.h"
#include "support/serp_page.h"
#include "support/temp_dir.h"
#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::query_of;
using testing::serp_page;
using testing::verification_page;
using Strings = std::vector<std::string>;

const std::string kHost = "search.test";

using testing::su_answer;
using testing::sugrec_answer;
using GraphHost = testing::FakeCrawlHost;

// Answers what is pending: suggestions before pages (`suggestions_first`) or after them.
void deliver(GraphHost& host, Crawl& crawl, const std::string& seed,
             bool suggestions_first = false) {
  std::vector<Tmyhttpget> batch;
  batch.swap(host.pending);
  std::stable_partition(batch.begin(), batch.end(),
                        [&](const Tmyhttpget& r) { return r.suggestion == suggestions_first; });
  for (const Tmyhttpget& r : batch) crawl.page(r, host.reply_for(r), true, seed);
}

// Walk ticks, each followed by the answers, until the walk ends; the ticks taken or -1.
int run(GraphHost& host, Crawl& crawl, const std::string& seed, bool suggestions_first = false) {
  for (int tick = 1; tick <= 100; ++tick) {
    crawl.walk_tick(seed, false);
    if (!crawl.walk_timer_on) return tick;
    deliver(host, crawl, seed, suggestions_first);
  }
  return -1;
}

// Rows as "keyword=count", UTF-8.
Strings rows_of(const Crawl& crawl) {
  Strings out;
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
    out.push_back(gbk_to_utf8(crawl.table().keyword(i)) + "=" + crawl.table().count(i));
  }
  return out;
}

Strings sorted(Strings rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

struct SuggestionCrawl : ::testing::Test {
  GraphHost host;
  std::int64_t now = 0;
  Crawl crawl{host, kHost, [this] { return now; }};
  std::string seed = gbk("工具");

  void deliver(bool suggestions_first = false) {
    vantorel::deliver(host, crawl, seed, suggestions_first);
  }
  int run() { return vantorel::run(host, crawl, seed); }
  Strings rows() const { return rows_of(crawl); }
};

const std::map<std::string, GraphHost::Node> kGraph = {
    // The seed's suggestions: one its page lists too, one new, one without the seed.
    {"工具", {{"工具箱", "工具书"}, "", {"工具书", "工具 在线", "锤子"}}},
    {"工具箱", {{"工具箱 钢"}, "1,000", {"工具箱 钢", "工具箱 木"}}},
    {"工具书", {{}, "200", {}}},
    {"工具 在线", {{}, "3", {"工具 在线 免费"}}},
    {"工具箱 钢", {{}, "30", {}}},
    {"工具箱 木", {{}, "4", {}}},
    {"工具 在线 免费", {{}, "5", {}}},
};

// Each keyword's suggestions come right after its page's related searches, through the seen
// set and the filter, with the count "0" until their own page; the table is the same whether
// the suggestions come before their page or after it.
TEST_F(SuggestionCrawl, SuggestionsMergeAfterTheRelatedSearchesWhicheverComesFirst) {
  const Strings expected = {"工具箱=1000",  "工具书=200",  "工具 在线=3",
                            "工具箱 钢=30", "工具箱 木=4", "工具 在线 免费=5"};
  for (const bool suggestions_first : {false, true}) {
    SCOPED_TRACE(suggestions_first ? "suggestions first" : "pages first");
    GraphHost local;
    local.graph = kGraph;
    Crawl fresh{local, kHost, [] { return std::int64_t{0}; }};
    fresh.start(seed, 500, false, true, true);
    vantorel::deliver(local, fresh, seed, suggestions_first);
    EXPECT_EQ(rows_of(fresh), (Strings{"工具箱=0", "工具书=0", "工具 在线=0"}));
    EXPECT_GT(vantorel::run(local, fresh, seed, suggestions_first), 0);
    EXPECT_EQ(fresh.end(), CrawlEnd::completed);
    EXPECT_EQ(rows_of(fresh), expected);
    // Every keyword asked for once of each kind; "锤子" left out and never walked.
    const Strings walked = {"工具",      "工具箱",    "工具书",        "工具 在线",
                            "工具箱 钢", "工具箱 木", "工具 在线 免费"};
    EXPECT_EQ(local.queries_of(false), walked);
    EXPECT_EQ(local.queries_of(true), walked);
  }
}

// A suggestion request's answer never sets a count, even when a results page with a figure
// comes back for it; and the search box's script form is read when that is the source.
TEST_F(SuggestionCrawl, SuggestionAnswersNeverSetACountAndTheScriptFormIsRead) {
  host.graph = kGraph;
  crawl.set_suggest_host("sug.test");
  crawl.start(seed, 500, false, true, true);
  deliver();
  EXPECT_EQ(rows(), (Strings{"工具箱=0", "工具书=0", "工具 在线=0"}));
  ASSERT_TRUE(host.made.back().url.starts_with("http://sug.test/su?wd=%B9%A4%BE%DF&cb="));

  crawl.walk_tick(seed, false);  // row 0: its page and its suggestions
  ASSERT_EQ(host.pending.size(), 2u);
  const Tmyhttpget suggestion = host.pending[1];
  ASSERT_TRUE(suggestion.suggestion);
  host.pending.pop_back();
  const PageOutcome outcome =
      crawl.page(suggestion, PageReply{true, serp_page({"工具 假"}, "77"), {}}, true, seed);
  EXPECT_EQ(outcome.counted_row, -1);
  EXPECT_EQ(outcome.rows_added, 0);
  deliver();  // the row's page
  EXPECT_EQ(crawl.table().count(0), "1000");
  EXPECT_EQ(rows().size(), 4u);  // 工具箱 钢 from the page
}

// A tick makes at most one page request and one suggestion request; with the switch off not
// one suggestion request is made.
TEST_F(SuggestionCrawl, ATickMakesOnePageAndOneSuggestionRequestAtMostAndNoneWhenOff) {
  for (const bool suggest : {true, false}) {
    SCOPED_TRACE(suggest);
    GraphHost local;
    local.graph = kGraph;
    Crawl fresh{local, kHost, [] { return std::int64_t{0}; }};
    fresh.start(seed, 500, true, true, suggest);
    std::size_t seen = 0;
    auto made_since = [&](bool suggestions) {
      const auto n =
          std::count_if(local.made.begin() + static_cast<std::ptrdiff_t>(seen), local.made.end(),
                        [&](const Tmyhttpget& r) { return r.suggestion == suggestions; });
      return static_cast<int>(n);
    };
    EXPECT_EQ(made_since(false), 1);
    EXPECT_EQ(made_since(true), suggest ? 1 : 0);
    for (int tick = 0; tick < 40 && (fresh.walk_timer_on || fresh.expansion_timer_on); ++tick) {
      seen = local.made.size();
      if (tick % 2 == 0) {
        fresh.walk_tick(seed, false);
      } else {
        fresh.expansion_tick(seed);
      }
      EXPECT_LE(made_since(false), 1) << tick;
      EXPECT_LE(made_since(true), 1) << tick;
      std::vector<Tmyhttpget> batch;
      batch.swap(local.pending);
      for (const Tmyhttpget& r : batch) fresh.page(r, local.reply_for(r), true, seed);
    }
    const auto suggestion_requests = std::count_if(
        local.made.begin(), local.made.end(), [](const Tmyhttpget& r) { return r.suggestion; });
    if (suggest) {
      // The expansion's queries get theirs on expansion ticks.
      EXPECT_GT(suggestion_requests, 10);
      EXPECT_TRUE(std::any_of(local.made.begin(), local.made.end(),
                              [](const Tmyhttpget& r) { return r.suggestion && r.suffix > 0; }));
    } else {
      EXPECT_EQ(suggestion_requests, 0);
    }
  }
}

// The expansion's pass ends only once its suggestions are answered: the last suffix's, still
// on its way when the pass would end and then failed, is made again and merged.
TEST_F(SuggestionCrawl, TheExpansionPassWaitsForItsLastSuggestionsAndMakesAFailedOneAgain) {
  host.graph = {{"工具", {{"工具箱", "工具书"}, "", {}}}};
  crawl.start(seed, 500, true, true, true);
  deliver();
  std::optional<Tmyhttpget> last;  // the last suffix's suggestion request, held back
  for (int tick = 0; tick < 2 * static_cast<int>(kSuffixCount) && !last; ++tick) {
    crawl.expansion_tick(seed);
    std::vector<Tmyhttpget> batch;
    batch.swap(host.pending);
    for (const Tmyhttpget& r : batch) {
      if (r.suggestion && r.suffix == static_cast<std::int32_t>(kSuffixCount) - 1) {
        last = r;
      } else {
        crawl.page(r, host.reply_for(r), true, seed);
      }
    }
  }
  ASSERT_TRUE(last.has_value());
  crawl.expansion_tick(seed);
  EXPECT_TRUE(crawl.expansion_timer_on);  // its suggestions are not in yet
  crawl.page(*last, PageReply{false, {}, {}, 404}, true, seed);
  host.graph[query_of(*last)] = {{}, "", {"工具 末"}};
  for (int tick = 0; tick < 5 && crawl.expansion_timer_on; ++tick) {
    crawl.expansion_tick(seed);
    deliver();
  }
  EXPECT_FALSE(crawl.expansion_timer_on);
  const Strings asked = host.queries_of(true);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), query_of(*last)), 2);
  const Strings table = rows();
  EXPECT_NE(std::find(table.begin(), table.end(), "工具 末=0"), table.end());
}

// A failed suggestion request is made again on a later tick, up to three times in all; given
// up, the crawl still completes and its page's rows stand. The last row's suggestions are
// waited for before the crawl completes.
TEST_F(SuggestionCrawl, FailedSuggestionRequestsAreMadeAgainAndTheCrawlWaitsForTheLastOnes) {
  struct Case {
    const char* name;
    int failures;
    bool merged;  // 工具箱 木 came at last
  };
  for (const Case& c : {Case{"fails twice, then answers", 2, true},
                        Case{"fails three times: given up", 3, false}}) {
    SCOPED_TRACE(c.name);
    GraphHost local;
    local.graph = kGraph;
    local.suggestion_failures["工具箱"] = c.failures;
    Crawl fresh{local, kHost, [] { return std::int64_t{0}; }};
    fresh.start(seed, 500, false, true, true);
    vantorel::deliver(local, fresh, seed);
    EXPECT_GT(vantorel::run(local, fresh, seed), 0);
    EXPECT_EQ(fresh.end(), CrawlEnd::completed);
    const Strings got = rows_of(fresh);
    EXPECT_EQ(std::find(got.begin(), got.end(), "工具箱 木=4") != got.end(), c.merged);
    EXPECT_EQ(std::find(got.begin(), got.end(), "工具箱 钢=30") != got.end(), true);
    const Strings asked = local.queries_of(true);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "工具箱"), std::min(c.failures + 1, 3));
    EXPECT_EQ(fresh.suggestions_failed(), c.merged ? 0 : 1);
    EXPECT_EQ(fresh.failed(), 0);  // no results page was lost
  }

  // The walk stands on the last row, whose page is read; its suggestions are still out, so
  // the crawl goes on, and walks the row they bring.
  host.graph = {{"工具", {{"工具a"}, "", {}}}, {"工具a", {{}, "1", {"工具a b"}}}};
  crawl.start(seed, 500, false, true, true);
  deliver();
  crawl.walk_tick(seed, false);
  std::vector<Tmyhttpget> late;
  for (const Tmyhttpget& r : host.pending) {
    if (r.suggestion) late.push_back(r);
  }
  std::erase_if(host.pending, [](const Tmyhttpget& r) { return r.suggestion; });
  deliver();
  for (int tick = 0; tick < 3; ++tick) crawl.walk_tick(seed, false);
  EXPECT_EQ(crawl.end(), CrawlEnd::running);
  crawl.page(late.at(0), host.reply_for(late.at(0)), true, seed);
  EXPECT_GT(run(), 0);
  EXPECT_EQ(rows(), (Strings{"工具a=1", "工具a b=0"}));
  EXPECT_EQ(host.queries_of(false).back(), "工具a b");
}

// A verification answer to a suggestion request pauses the crawl as a blocked page does;
// after the pause the suggestions are asked again and the table is the undisturbed one.
TEST_F(SuggestionCrawl, AVerificationAnswerPausesTheCrawlAndTheSuggestionsAreAskedAgain) {
  host.graph = kGraph;
  crawl.start(seed, 500, false, true, true);
  host.blocked_suggestions = 1;  // the seed's
  deliver();
  EXPECT_EQ(crawl.pause_seconds_left(), 60);
  EXPECT_EQ(crawl.suggestions_waiting(), 1u);
  EXPECT_EQ(rows(), (Strings{"工具箱=0", "工具书=0"}));
  const std::size_t asked = host.made.size();
  now += 30'000;
  crawl.walk_tick(seed, false);
  EXPECT_EQ(host.made.size(), asked);  // paused: nothing at all
  now += 30'000;
  EXPECT_GT(run(), 0);
  // The seed's suggestions now come after the first row's page: the same rows, one moved.
  EXPECT_EQ(sorted(rows()), sorted({"工具箱=1000", "工具书=200", "工具 在线=3", "工具箱 钢=30",
                                    "工具箱 木=4", "工具 在线 免费=5"}));
  EXPECT_EQ(crawl.suggestions_failed(), 0);
}

// A seed page without related searches no longer ends the crawl while the seed's
// suggestions may bring rows; when they bring none either, it ends saying why.
TEST_F(SuggestionCrawl, ASeedWithoutRelatedSearchesGoesOnWithItsSuggestions) {
  host.graph = {{"工具", {{}, "", {"工具 a"}}}, {"工具 a", {{}, "2", {}}}};
  crawl.start(seed, 500, false, true, true);
  deliver();
  EXPECT_EQ(crawl.end(), CrawlEnd::running);
  EXPECT_GT(run(), 0);
  EXPECT_EQ(rows(), (Strings{"工具 a=2"}));

  host.graph = {{"工具 空", {{}, "", {"锤子"}}}};
  seed = gbk("工具 空");
  crawl.start(seed, 500, false, true, true);
  deliver();
  EXPECT_EQ(crawl.end(), CrawlEnd::filtered);
}

// A crawl with suggestions killed mid-way and resumed from its journal asks again for the
// suggestions never merged (also one that came before its page and was held), asks for none
// twice, and ends with the table of an undisturbed crawl.
TEST_F(SuggestionCrawl, AResumedCrawlAsksForTheUnmergedSuggestionsOnlyAndEndsWhole) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  host.graph = kGraph;
  JournalRecorder crawl_journal(crawl);
  crawl_journal.attach(std::make_unique<JournalWriter>(path));
  crawl.start(seed, 500, false, true, true);
  deliver();
  crawl.walk_tick(seed, false);  // 工具箱: page and suggestions
  crawl.walk_tick(seed, false);  // 工具书: page and suggestions
  // 工具箱's suggestions come and are held for its page, which never comes; 工具书's page and
  // suggestions both come.
  std::vector<Tmyhttpget> batch;
  batch.swap(host.pending);
  for (const Tmyhttpget& r : batch) {
    if (query_of(r) == "工具箱" && !r.suggestion) continue;
    crawl.page(r, host.reply_for(r), true, seed);
  }
  EXPECT_EQ(rows(), (Strings{"工具箱=0", "工具书=200", "工具 在线=0"}));
  crawl_journal.attach(nullptr);  // the process dies

  GraphHost later;
  later.graph = kGraph;
  Crawl resumed{later, kHost, [] { return std::int64_t{0}; }};
  const JournalReplay replay = replay_journal(path, resumed.table());
  EXPECT_TRUE(replay.settings.suggest);
  EXPECT_EQ(replay.unhandled_suggestions.size(), 1u);  // 工具箱's
  resumed.resume(replay);
  EXPECT_GT(vantorel::run(later, resumed, seed), 0);
  ASSERT_EQ(resumed.end(), CrawlEnd::completed);
  const Strings asked = later.queries_of(true);
  EXPECT_EQ(asked, (Strings{"工具箱", "工具 在线", "工具箱 钢", "工具箱 木", "工具 在线 免费"}));
  EXPECT_EQ(rows_of(resumed), (Strings{"工具箱=1000", "工具书=200", "工具 在线=3", "工具箱 钢=30",
                                       "工具箱 木=4", "工具 在线 免费=5"}));

  // The walk stood on the last row, whose page was given up and whose suggestions were merged:
  // the resumed walk asks for its page again, not for its suggestions.
  const std::string path2 = dir / "journal-2";
  GraphHost failing;
  failing.graph = {{"工具", {{"工具a"}, "", {}}}, {"工具a", {{}, "6", {"工具a"}}}};
  failing.page_failures["工具a"] = 3;
  Crawl stood{failing, kHost, [] { return std::int64_t{0}; }};
  JournalRecorder stood_journal(stood);
  stood_journal.attach(std::make_unique<JournalWriter>(path2));
  stood.start(seed, 500, false, true, true);
  vantorel::deliver(failing, stood, seed);
  for (int tick = 0; tick < 3; ++tick) {
    stood.walk_tick(seed, false);
    vantorel::deliver(failing, stood, seed);
  }
  EXPECT_EQ(stood.failed(), 1);
  EXPECT_EQ(stood.end(), CrawlEnd::running);
  stood_journal.attach(nullptr);  // killed before the tick that would complete it
  GraphHost again;
  again.graph = failing.graph;
  Crawl second{again, kHost, [] { return std::int64_t{0}; }};
  second.resume(replay_journal(path2, second.table()));
  EXPECT_GT(vantorel::run(again, second, seed), 0);
  EXPECT_EQ(again.queries_of(false), (Strings{"工具a"}));
  EXPECT_TRUE(again.queries_of(true).empty());
  EXPECT_EQ(rows_of(second), (Strings{"工具a=6"}));

  // The walk stood on the last row, whose page was read and whose suggestions never came: the
  // resumed crawl asks for its suggestions, not its page, and ends with them.
  const std::string path3 = dir / "journal-3";
  GraphHost cut;
  cut.graph = {{"工具", {{"工具a"}, "", {}}},
               {"工具a", {{}, "6", {"工具a 新"}}},
               {"工具a 新", {{}, "7", {}}}};
  Crawl first{cut, kHost, [] { return std::int64_t{0}; }};
  JournalRecorder first_journal(first);
  first_journal.attach(std::make_unique<JournalWriter>(path3));
  first.start(seed, 500, false, true, true);
  vantorel::deliver(cut, first, seed);
  first.walk_tick(seed, false);  // 工具a: page and suggestions
  for (const Tmyhttpget& r : cut.pending) {
    if (!r.suggestion) first.page(r, cut.reply_for(r), true, seed);
  }
  EXPECT_EQ(rows_of(first), (Strings{"工具a=6"}));
  first_journal.attach(nullptr);  // killed before the suggestions came
  GraphHost rest;
  rest.graph = cut.graph;
  Crawl third{rest, kHost, [] { return std::int64_t{0}; }};
  third.resume(replay_journal(path3, third.table()));
  EXPECT_GT(vantorel::run(rest, third, seed), 0);
  EXPECT_EQ(third.end(), CrawlEnd::completed);
  EXPECT_EQ(rest.queries_of(true), (Strings{"工具a", "工具a 新"}));
  EXPECT_EQ(rest.queries_of(false), (Strings{"工具a 新"}));
  EXPECT_EQ(rows_of(third), (Strings{"工具a=6", "工具a 新=7"}));
}

// A journal of a crawl without suggestions is written exactly as before (no field for them),
// and one written before they existed replays with them off.
TEST_F(SuggestionCrawl, JournalsWithoutSuggestionsKeepTheirFormat) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  {
    JournalWriter writer(path);
    writer.started(CrawlSettings{gbk("工具"), 500, true, true, false});
  }
  const std::string bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // Header, then [length][crc]['S'][seed][delay][expansion][filter]: four fields.
  const std::size_t header = bytes.find('\n') + 1;
  EXPECT_EQ(bytes.size() - header, 8u + 1 + (4 + 4) + 4 + 4 + 4);
  KeywordTable table;
  EXPECT_FALSE(replay_journal(path, table).settings.suggest);
  {
    JournalWriter writer(path);
    writer.started(CrawlSettings{gbk("工具"), 500, true, true, true});
  }
  EXPECT_TRUE(replay_journal(path, table).settings.suggest);
}

// A record of merged suggestions for a keyword the crawl never had is damage: the replay ends
// before it, and a resume from what was read asks for nothing it should not.
TEST_F(SuggestionCrawl, ASuggestionRecordNoCrawlWritesEndsTheReplay) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  for (const QueryKey bad : {QueryKey{-1, 0}, QueryKey{2, 0}, QueryKey{1, 3}, QueryKey{0, -4},
                             QueryKey{0, 3537}, QueryKey{2147483647, 0}}) {
    SCOPED_TRACE(std::to_string(bad.serial) + "/" + std::to_string(bad.suffix));
    {
      JournalWriter writer(path);
      writer.started(CrawlSettings{seed, 500, true, true, true});
      writer.row_added(1, gbk("工具a"));
      writer.suggestions_handled(QueryKey{1, 0});
      writer.suggestions_handled(bad);
      writer.row_added(2, gbk("工具b"));
    }
    GraphHost idle;
    Crawl copy(idle, kHost);
    const JournalReplay replay = replay_journal(path, copy.table());
    EXPECT_EQ(copy.table().row_count(), 1);
    EXPECT_EQ(replay.handled_suggestions, (std::vector<QueryKey>{QueryKey{1, 0}}));
    copy.resume(replay);
    EXPECT_EQ(copy.suggestions_waiting(), 1u);  // the seed's
  }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// A walk by suggestions alone: no results page is asked for, each row's suggestions bring the
// next rows breadth first, counts stay "0", and a journal cut anywhere goes on the same way.
TEST_F(SuggestionCrawl, AWalkBySuggestionsAloneAsksNoResultsPage) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  host.graph = kGraph;
  {
    JournalRecorder recorder(crawl);
    recorder.attach(std::make_unique<JournalWriter>(path));
    crawl.start(seed, 500, false, true, false, true);
    deliver();
    ASSERT_GT(run(), 0);
  }
  EXPECT_EQ(crawl.end(), CrawlEnd::completed);
  EXPECT_TRUE(host.queries_of(false).empty());
  // The seed's suggestions (less the one without the seed), then theirs in row order.
  const Strings whole{"工具书=0", "工具 在线=0", "工具 在线 免费=0"};
  EXPECT_EQ(rows(), whole);
  EXPECT_EQ(crawl.table().origin(2).source, RowSource::suggestion);
  EXPECT_EQ(crawl.table().origin(2).depth, 2);

  // The mode is journaled: a resume from a journal cut after the seed's answer goes on by
  // suggestions alone.
  const std::string bytes = read_file(path);
  const std::string cut = dir / "cut";
  for (std::size_t size = bytes.find('\n') + 1; size < bytes.size(); ++size) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, size);
    GraphHost later;
    later.graph = kGraph;
    Crawl resumed{later, kHost, [] { return std::int64_t{0}; }};
    const JournalReplay replay = replay_journal(cut, resumed.table());
    if (!replay.started || replay.complete) continue;
    EXPECT_TRUE(replay.settings.suggest_only);
    resumed.resume(replay);
    ASSERT_GT(vantorel::run(later, resumed, seed), 0) << size;
    EXPECT_EQ(rows_of(resumed), whole) << size;
    EXPECT_TRUE(later.queries_of(false).empty()) << size;
  }
}

// Every results page blocked, the suggestions answering: once the service has insisted three
// pauses in a row, the crawl goes on by the suggestions alone, says so, and completes with the
// suggestion walk's table.
TEST_F(SuggestionCrawl, PersistentlyBlockedPagesLeaveTheWalkToTheSuggestions) {
  host.graph = kGraph;
  host.blocked_pages = 1'000'000;
  crawl.first_pause_seconds = 1;
  struct Refusals : CrawlObserver {
    bool told = false;
    Strings statuses;
    void service_refuses(ServiceRefusal why) override {
      told = told || why == ServiceRefusal::verification;
    }
    void status_changed(const CrawlStatus& status) override {
      statuses.push_back(gbk_to_utf8(status_text(status)));
    }
  } refusals;
  crawl.subscribe(refusals);
  crawl.start(seed, 500, false, true, true);
  for (int tick = 0; tick < 400 && crawl.walk_timer_on; ++tick) {
    if (refusals.told && !crawl.results_pages_left()) {
      EXPECT_TRUE(crawl.leave_results_pages());
    }
    crawl.walk_tick(seed, false);
    deliver();
    now += 500;
  }
  crawl.unsubscribe(refusals);
  EXPECT_TRUE(refusals.told);
  ASSERT_EQ(crawl.end(), CrawlEnd::completed);
  EXPECT_EQ(rows(), (Strings{"工具书=0", "工具 在线=0", "工具 在线 免费=0"}));
  EXPECT_NE(
      std::find_if(refusals.statuses.begin(), refusals.statuses.end(),
                   [](const std::string& s) {
                     return s.starts_with("结果页被安全验证拦截，改用下拉词继续：正在查询....");
                   }),
      refusals.statuses.end());
}

// Pages left while one is on its way: its answer is dropped when it comes, and its row counts
// as read once its suggestions are in, so the walk completes.
TEST_F(SuggestionCrawl, APageOnItsWayWhenPagesAreLeftDoesNotHoldTheWalk) {
  // One row, the last, whose page is on its way when pages are left.
  host.graph = {{"工具", {{"工具a"}, "", {}}}, {"工具a", {{}, "5", {}}}};
  crawl.start(seed, 500, false, true, true);
  deliver();
  const std::size_t rows_before = static_cast<std::size_t>(crawl.table().row_count());
  ASSERT_GT(rows_before, 0u);
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
    crawl.walk_tick(seed, false);
    // Every page stays on its way; the suggestions come.
    std::vector<Tmyhttpget> batch;
    batch.swap(host.pending);
    for (const Tmyhttpget& r : batch) {
      if (r.suggestion) {
        crawl.page(r, host.reply_for(r), true, seed);
      } else {
        host.pending.push_back(r);
      }
    }
  }
  ASSERT_TRUE(crawl.leave_results_pages());
  deliver();  // the pages come: dropped
  EXPECT_GT(run(), 0);
  EXPECT_EQ(crawl.end(), CrawlEnd::completed);
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i)
    EXPECT_EQ(crawl.table().count(i), "0");
}

}  // namespace
}  // namespace vantorel
