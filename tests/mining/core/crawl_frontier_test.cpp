// The crawl's request policy on injected time: what done means when answers come late or not
// at all, keywords that keep failing, a resume with requests left, a journal cut anywhere, a
// source of a test's own, and where each row came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "mining/core/crawl.h"
#include "mining/core/journal.h"
#include "mining/core/journal_recorder.h"
#include "mining/core/suffix_table.h"
#include "support/fake_crawl_host.h"
#include "support/temp_dir.h"
#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::FakeCrawlHost;
using testing::query_of;
using testing::Strings;

const std::string kHost = "search.test";

// Ten rows under the seed: three of its own, each with children.
const std::map<std::string, FakeCrawlHost::Node> kTree = {
    {"工具", {{"工具a", "工具b", "工具c"}, "", {"工具 推荐"}}},
    {"工具a", {{"工具a1", "工具a2"}, "11", {"工具a 哪个好"}}},
    {"工具b", {{"工具b1", "工具b2"}, "12"}},
    {"工具c", {{"工具c1", "工具c2", "工具c3"}, "13", {"工具c 价格"}}},
    {"工具a1", {{}, "21"}},
    {"工具a2", {{}, "22"}},
    {"工具b1", {{}, "23"}},
    {"工具b2", {{}, "24"}},
    {"工具c1", {{}, "25"}},
    {"工具c2", {{}, "26"}},
    {"工具c3", {{}, "27"}},
    {"工具 推荐", {{}, "31"}},
    {"工具a 哪个好", {{}, "32"}},
    {"工具c 价格", {{}, "33"}},
};

Strings rows_of(const KeywordTable& table) {
  Strings rows;
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    rows.push_back(gbk_to_utf8(table.keyword(i)) + "=" + table.count(i));
  }
  return rows;
}

Strings sorted(Strings rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A crawl on injected time: a walk tick every 500 ms, an expansion tick every second while
// its timer runs, and after each tick the answers that came, less those `late` keeps back.
struct Driver {
  FakeCrawlHost host;
  std::int64_t now = 0;
  Crawl crawl{host, kHost, [this] { return now; }};
  const std::string seed = gbk("工具");
  std::function<bool(const Tmyhttpget&)> late;  // true: not answered yet
  std::vector<Tmyhttpget> held;

  explicit Driver(const std::map<std::string, FakeCrawlHost::Node>& graph) {
    host.graph = graph;
    crawl.first_pause_seconds = 1;
  }
  void deliver() {
    std::vector<Tmyhttpget> batch;
    batch.swap(host.pending);
    for (const Tmyhttpget& r : batch) {
      if (late && late(r)) {
        held.push_back(r);
      } else {
        crawl.page(r, host.reply_for(r), true, seed);
      }
    }
  }
  void release() {
    std::vector<Tmyhttpget> batch;
    batch.swap(held);
    for (const Tmyhttpget& r : batch) crawl.page(r, host.reply_for(r), true, seed);
  }
  // Ticks until the walk's timer stops; the ticks taken or -1. `at_tick` runs before each.
  int run(int limit = 600, const std::function<void(int)>& at_tick = {}) {
    for (int tick = 1; tick <= limit; ++tick) {
      if (at_tick) at_tick(tick);
      crawl.walk_tick(seed, false);
      if (tick % 2 == 0 && crawl.expansion_timer_on) crawl.expansion_tick(seed);
      deliver();
      now += 500;
      if (!crawl.walk_timer_on) return tick;
    }
    return -1;
  }
};

Strings undisturbed(bool suggest) {
  Driver d(kTree);
  d.crawl.start(d.seed, 500, false, true, suggest);
  d.deliver();
  EXPECT_GT(d.run(), 0);
  return rows_of(d.crawl.table());
}

// Answers that come late, after the walk has reached its last row, still bring their rows: the
// crawl completes only when none is outstanding, with the table of an undisturbed crawl.
TEST(CrawlFrontier, LateAnswersAtTheEndOfTheWalkStillCountBeforeCompletion) {
  const struct Case {
    const char* name;
    long failure_status;
    std::map<std::string, int> failures;
    std::function<bool(const Tmyhttpget&)> late;
  } cases[] = {
      {"a retry answering after 6 s",
       503,
       {{"工具c", 1}},
       [](const Tmyhttpget& r) { return query_of(r) == "工具c" && r.attempt == 2; }},
      {"first answers arriving after 10 s",
       404,
       {},
       [](const Tmyhttpget& r) {
         const std::string q = query_of(r);
         return !r.suggestion && (q == "工具b" || q == "工具c" || q == "工具a2");
       }},
  };
  for (const Case& c : cases) {
    for (const bool suggest : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (suggest ? ", with suggestions" : ""));
      Driver d(kTree);
      d.host.failure_status = c.failure_status;
      d.host.page_failures = c.failures;
      d.late = c.late;
      d.crawl.start(d.seed, 500, false, true, suggest);
      d.deliver();
      // Held back for 20 ticks (10 s): the walk reaches its last row meanwhile.
      const int ticks = d.run(600, [&](int tick) {
        if (tick == 20) {
          EXPECT_EQ(d.crawl.end(), CrawlEnd::running);
          d.late = {};
          d.release();
        }
      });
      ASSERT_GT(ticks, 20);
      EXPECT_EQ(d.crawl.end(), CrawlEnd::completed);
      EXPECT_EQ(d.crawl.failed(), 0);
      EXPECT_EQ(sorted(rows_of(d.crawl.table())), sorted(undisturbed(suggest)));
    }
  }
}

// Two neighbouring keywords whose pages never come, however they fail, while every other page
// does: they are given up after their attempts, and the crawl completes with every other row.
TEST(CrawlFrontier, KeywordsThatFailForEverAreGivenUpAndTheCrawlCompletes) {
  for (const long status : {404L, 503L, 0L}) {
    SCOPED_TRACE(status);
    Driver d(kTree);
    d.host.failure_status = status;
    d.host.page_failures = {{"工具a", 1'000'000}, {"工具b", 1'000'000}};
    // Pauses for an outage: when the two fail side by side, and once more when they do so
    // again right after the home page answered; never again once another keyword's page has
    // shown that they fail alone.
    struct Pauses : CrawlObserver {
      int outages = 0;
      bool paused = false;
      void status_changed(const CrawlStatus& s) override {
        const bool now = s.kind == CrawlStatus::Kind::paused && s.pause == PauseReason::outage;
        if (now && !paused) ++outages;
        paused = now;
      }
    } pauses;
    d.crawl.subscribe(pauses);
    d.crawl.start(d.seed, 500, false);
    d.deliver();
    ASSERT_GT(d.run(), 0) << gbk_to_utf8(status_text(d.crawl.status()));
    d.crawl.unsubscribe(pauses);
    EXPECT_EQ(pauses.outages, status == 404 ? 0 : 2);
    EXPECT_EQ(d.crawl.end(), CrawlEnd::completed);
    EXPECT_EQ(d.crawl.failed(), 2);
    EXPECT_EQ(rows_of(d.crawl.table()),
              (Strings{"工具a=0", "工具b=0", "工具c=13", "工具c1=25", "工具c2=26", "工具c3=27"}));
    EXPECT_EQ(gbk_to_utf8(status_text(d.crawl.status())),
              "查询完毕！！，有 2 个关键词的结果页取不到");
    // Each was asked at most its attempts, and put back unspent at most once per outage.
    EXPECT_LE(std::count(d.host.queries.begin(), d.host.queries.end(), "工具a"),
              Crawl::kMaxAttempts + 1);
  }
}

// The two failing keywords are the walk's last rows: with no keyword left to try, the end of
// the outage pause is probed with the service's home page.
TEST(CrawlFrontier, AnOutageOfTheLastRowsIsProbedWithTheHomePage) {
  Driver d({{"工具", {{"工具a", "工具b"}, ""}}});
  d.host.failure_status = 503;
  d.host.page_failures = {{"工具a", 1'000'000}, {"工具b", 1'000'000}};
  d.crawl.start(d.seed, 500, false);
  d.deliver();
  ASSERT_GT(d.run(), 0);
  EXPECT_EQ(d.crawl.failed(), 2);
  const auto home = std::find_if(d.host.made.begin(), d.host.made.end(), [](const Tmyhttpget& r) {
    return r.url == "http://" + kHost + "/";
  });
  EXPECT_NE(home, d.host.made.end());
}

// A journal whose expansion stood at its last suffix, that suffix's page never answered: the
// resumed crawl makes it, and the pass ends.
TEST(CrawlFrontier, AResumeAtTheLastSuffixMakesItsRequestAndEndsThePass) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  const std::string seed = gbk("工具");
  const std::int32_t last = static_cast<std::int32_t>(kSuffixCount) - 1;
  {
    JournalWriter j(path);
    j.started(CrawlSettings{seed, 500, true, true, false});
    j.row_added(1, gbk("工具a"));
    j.row_added(2, gbk("工具b"));
    j.row_added(3, gbk("工具c"));
    j.row_handled(0);
    for (std::int32_t index = 2; index < last; ++index) j.suffix_handled(1, index);
    j.positions(0, 1, last);
    j.flush(true);
  }
  Driver d(kTree);
  struct Statuses : CrawlObserver {
    Strings seen;
    void status_changed(const CrawlStatus& s) override {
      seen.push_back(gbk_to_utf8(status_text(s)));
    }
  } statuses;
  d.crawl.subscribe(statuses);
  d.crawl.resume(replay_journal(path, d.crawl.table()));
  EXPECT_TRUE(d.crawl.expansion_timer_on);
  ASSERT_GT(d.run(), 0);
  const std::string query = gbk_to_utf8(seed + " " + suffix_table()[last]);
  EXPECT_EQ(std::count(d.host.queries.begin(), d.host.queries.end(), query), 1);
  EXPECT_NE(std::find(statuses.seen.begin(), statuses.seen.end(), "联想完成！！"),
            statuses.seen.end());
  EXPECT_EQ(d.crawl.end(), CrawlEnd::completed);
  d.crawl.unsubscribe(statuses);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where each whole record of a journal ends.
std::vector<std::size_t> record_ends(const std::string& bytes) {
  std::vector<std::size_t> ends;
  std::size_t at = bytes.find('\n') + 1;
  ends.push_back(at);
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    for (int i = 0; i < 4; ++i)
      size |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    at += 8 + size;
    ends.push_back(at);
  }
  return ends;
}

// A crawl with suggestions journaled, its journal cut at every record boundary (a machine that
// stops between two writes): each goes on to the undisturbed table, rows in the same order.
TEST(CrawlFrontier, AJournalCutAtEveryRecordBoundaryResumesToTheUndisturbedTable) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  Driver whole(kTree);
  {
    JournalRecorder recorder(whole.crawl);
    recorder.attach(std::make_unique<JournalWriter>(path));
    whole.crawl.start(whole.seed, 500, false, true, true);
    whole.deliver();
    ASSERT_GT(whole.run(), 0);
  }
  const Strings expected = rows_of(whole.crawl.table());
  const std::string bytes = slurp(path);
  const std::vector<std::size_t> ends = record_ends(bytes);
  ASSERT_GT(ends.size(), 30u);
  for (const std::size_t end : ends) {
    SCOPED_TRACE(end);
    const std::string cut = dir / "cut";
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, end);
    Driver resumed(kTree);
    const JournalReplay replay = replay_journal(cut, resumed.crawl.table());
    if (!replay.started) continue;
    if (replay.complete) {
      EXPECT_EQ(rows_of(resumed.crawl.table()), expected);
      continue;
    }
    resumed.crawl.resume(replay);
    ASSERT_GT(resumed.run(), 0);
    EXPECT_EQ(rows_of(resumed.crawl.table()), expected);
  }
}

// A page answered by the verification page is asked again after the pause; the keyword's
// suggestions do not wait for it: they merge at once, where the page would have, and the
// page's rows when it comes.
TEST(CrawlFrontier, SuggestionsOfABlockedPageMergeWithoutWaitingForIt) {
  Driver d(kTree);
  d.crawl.start(d.seed, 500, false, true, true);
  d.host.blocked_pages = 1;  // the seed's page
  d.deliver();
  EXPECT_GT(d.crawl.pause_seconds_left(), 0);
  EXPECT_EQ(rows_of(d.crawl.table()), (Strings{"工具 推荐=0"}));
  ASSERT_GT(d.run(), 0);
  EXPECT_EQ(d.crawl.end(), CrawlEnd::completed);
  const Strings rows = rows_of(d.crawl.table());
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(Strings(rows.begin(), rows.begin() + 4),
            (Strings{"工具 推荐=31", "工具a=11", "工具b=12", "工具c=13"}));
  EXPECT_EQ(sorted(rows), sorted(undisturbed(true)));
}

// A source of the test's own: each keyword's answer is a list of keywords separated by commas.
class CommaSource final : public KeywordSource {
 public:
  RowSource origin() const override { return RowSource::other; }
  const std::string& host() const override { return host_; }
  std::string address(std::string_view keyword) const override {
    return "http://" + host_ + "/list?wd=" + percent_encode(keyword, PercentKeep::none);
  }
  SourceReading read(PageReply reply) const override {
    SourceReading out;
    std::string item;
    for (const char ch : reply.body + ",") {
      if (ch != ',') {
        item.push_back(ch);
      } else if (!item.empty()) {
        out.keywords.push_back(std::exchange(item, {}));
      }
    }
    return out;
  }

 private:
  std::string host_ = "list.test";
};

TEST(CrawlFrontier, ASourceRegisteredByATestAddsRowsThroughTheFrontier) {
  Driver d({{"工具", {{"工具a"}, ""}}, {"工具a", {{}, "5"}}});
  d.crawl.add_source([](const SourceSetup&) { return std::make_unique<CommaSource>(); });
  std::vector<Tmyhttpget> listed;
  d.late = [&](const Tmyhttpget& r) {
    if (r.url.find("list.test") == std::string::npos) return false;
    listed.push_back(r);
    return true;
  };
  d.crawl.start(d.seed, 500, false);
  for (int tick = 0; tick < 40 && d.crawl.walk_timer_on; ++tick) {
    d.crawl.walk_tick(d.seed, false);
    d.deliver();
    // The list's answers: the seed's brings two keywords, one of them failing once.
    for (const Tmyhttpget& r : std::exchange(listed, {})) {
      const bool seed = r.serial == 0;
      if (seed && r.attempt == 1) {
        d.crawl.page(r, PageReply{false, {}, {}, 404}, true, d.seed);
      } else {
        d.crawl.page(r, PageReply{true, seed ? gbk("工具x,工具y") : std::string(), {}}, true,
                     d.seed);
      }
    }
    d.held.clear();
  }
  ASSERT_EQ(d.crawl.end(), CrawlEnd::completed);
  // The list's keywords merge after the seed's page, once its retry came.
  EXPECT_EQ(rows_of(d.crawl.table()), (Strings{"工具a=5", "工具x=0", "工具y=0"}));
  const KeywordTable& table = d.crawl.table();
  EXPECT_EQ(table.origin(1).source, RowSource::other);
  EXPECT_EQ(table.origin(1).depth, 1);
}

// Each row's source, parent and depth after a crawl with suggestions and the expansion; they
// survive the journal.
TEST(CrawlFrontier, EveryRowKnowsItsSourceParentAndDepth) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  const std::string first_suffix = suffix_table()[2];
  auto graph = kTree;
  graph["工具 " + gbk_to_utf8(first_suffix)] = {{"工具 新"}, "40"};
  Driver d(graph);
  JournalRecorder recorder(d.crawl);
  recorder.attach(std::make_unique<JournalWriter>(path));
  d.crawl.start(d.seed, 500, true, true, true);
  d.deliver();
  d.crawl.expansion_tick(d.seed);  // the first suffix query
  d.deliver();
  for (int tick = 0; tick < 40 && d.crawl.walk_timer_on; ++tick) {
    d.crawl.walk_tick(d.seed, false);
    d.deliver();
  }
  d.crawl.stop();
  recorder.attach(nullptr);

  struct Want {
    const char* keyword;
    RowSource source;
    const char* parent;
    std::int32_t depth;
  };
  const Want wants[] = {
      {"工具a", RowSource::related, "工具", 1},
      {"工具 推荐", RowSource::suggestion, "工具", 1},
      {"工具a1", RowSource::related, "工具a", 2},
      {"工具a 哪个好", RowSource::suggestion, "工具a", 2},
      {"工具c 价格", RowSource::suggestion, "工具c", 2},
      {"工具 新", RowSource::expansion, nullptr, 1},
  };
  KeywordTable replayed;
  replay_journal(path, replayed);
  for (const KeywordTable* table : {static_cast<const KeywordTable*>(&d.crawl.table()),
                                    static_cast<const KeywordTable*>(&replayed)}) {
    for (const Want& w : wants) {
      SCOPED_TRACE(w.keyword);
      std::int32_t row = -1;
      for (std::int32_t i = 0; i < table->row_count(); ++i) {
        if (gbk_to_utf8(table->keyword(i)) == w.keyword) row = i;
      }
      ASSERT_GE(row, 0);
      EXPECT_EQ(table->origin(row).source, w.source);
      EXPECT_EQ(table->origin(row).depth, w.depth);
      const std::string parent =
          w.parent ? std::string(w.parent) : "工具 " + gbk_to_utf8(first_suffix);
      EXPECT_EQ(gbk_to_utf8(table->parent_keyword(row)), parent);
    }
  }
  // A row whose parent is deleted still names it.
  KeywordTable& table = d.crawl.table();
  table.delete_row(0);  // 工具a
  std::int32_t a1 = -1;
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    if (gbk_to_utf8(table.keyword(i)) == "工具a1") a1 = i;
  }
  ASSERT_GE(a1, 0);
  EXPECT_EQ(gbk_to_utf8(table.parent_keyword(a1)), "工具a");
}

std::uint32_t crc32(std::string_view data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) {
    c ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

std::string u32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

std::string record(char type, const std::string& fields) {
  const std::string payload = std::string(1, type) + fields;
  return u32(static_cast<std::uint32_t>(payload.size())) + u32(crc32(payload)) + payload;
}

std::string text(const std::string& t) { return u32(static_cast<std::uint32_t>(t.size())) + t; }

// A journal as the first format wrote it, rows without their origin: it replays, origins
// unknown, and a crawl goes on from it.
TEST(CrawlFrontier, AJournalOfTheFirstFormatReplaysWithOriginsUnknown) {
  testing::TempDir dir;
  const std::string path = dir / "journal";
  const std::string seed = gbk("工具");
  std::ofstream(path, std::ios::binary)
      << "VANTOREL-JOURNAL 1\n"
      << record('S', text(seed) + u32(500) + u32(0) + u32(1))
      << record('A', u32(1) + text(gbk("工具a"))) << record('A', u32(2) + text(gbk("工具b")))
      << record('H', u32(0)) << record('W', u32(1) + u32(1) + u32(1));
  Driver d(kTree);
  const JournalReplay replay = replay_journal(path, d.crawl.table());
  ASSERT_TRUE(replay.started);
  EXPECT_EQ(rows_of(d.crawl.table()), (Strings{"工具a=0", "工具b=0"}));
  EXPECT_EQ(d.crawl.table().origin(0), RowOrigin{});
  EXPECT_EQ(d.crawl.table().parent_keyword(0), "");
  d.crawl.resume(replay);
  ASSERT_GT(d.run(), 0);
  // The seed's page was read with two rows: their children join them.
  EXPECT_EQ(d.crawl.table().row_count(), 6);
  // Rows found after the resume know where they came from: 工具a's page, never read, came
  // first.
  EXPECT_EQ(gbk_to_utf8(d.crawl.table().keyword(2)), "工具a1");
  EXPECT_EQ(d.crawl.table().origin(2).source, RowSource::related);
  EXPECT_EQ(gbk_to_utf8(d.crawl.table().parent_keyword(2)), "工具a");
  EXPECT_EQ(d.crawl.table().origin(2).depth, 0);  // its parent's depth is unknown
}

}  // namespace
}  // namespace vantorel
