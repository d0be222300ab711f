// The crawl journal: a crawl's table written as it changes and given back by a replay, also
// from a file cut anywhere by a crash.
#include "mining/core/journal.h"
#include "mining/core/journal_recorder.h"
#include "support/fake_crawl_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/file_lock.h"
#include "mining/core/crawl.h"
#include "mining/core/crawl_status.h"
#include "mining/core/search_service.h"
#include "support/serp_page.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::serp_page;
using testing::TempDir;
using Strings = std::vector<std::string>;

const std::string kHost = "search.test";

// Answers requests from a keyword graph (UTF-8) when told to.
struct GraphHost : testing::FakeCrawlHost {
  void answer(Crawl& crawl, const std::string& seed) { deliver_all(crawl, seed); }
};

const std::map<std::string, testing::FakeCrawlHost::Node> kGraph = {
    {"工具", {{"工具箱", "工具书", "工具车"}, ""}},
    {"工具箱", {{"工具箱 钢", "工具书"}, "1,000"}},
    {"工具书", {{"工具书 在线"}, "200"}},
    {"工具车", {{}, "7"}},
    {"工具箱 钢", {{}, "30"}},
    {"工具书 在线", {{}, "5"}},
};

// Rows as "serial keyword count", UTF-8.
Strings rows_of(const KeywordTable& table) {
  Strings rows;
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    rows.push_back(std::to_string(table.row(i).serial) + " " + gbk_to_utf8(table.keyword(i)) + " " +
                   table.count(i));
  }
  return rows;
}

std::vector<std::int32_t> serials_of_rows(const KeywordTable& table) {
  std::vector<std::int32_t> serials;
  for (std::int32_t i = 0; i < table.row_count(); ++i) serials.push_back(table.serial(i));
  return serials;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct JournalTest : ::testing::Test {
  TempDir dir;
  std::string path = dir / "journal";
  GraphHost host;
  Crawl crawl{host, kHost};
  const std::string seed = gbk("工具");
  Strings order_before_sort;

  // A completed crawl of kGraph, journaled, then a row deleted and the rows put in a new
  // order, and then sorted by `sort_column` when given.
  void crawl_and_edit(std::optional<std::int32_t> sort_column = std::nullopt) {
    host.graph = kGraph;
    JournalRecorder crawl_journal(crawl);
    crawl_journal.attach(std::make_unique<JournalWriter>(path));
    crawl.start(seed, 500, false, false);
    host.answer(crawl, seed);
    for (int tick = 0; tick < 50 && crawl.table().querydone == 0; ++tick) {
      crawl.walk_tick(seed, false);
      host.answer(crawl, seed);
    }
    ASSERT_EQ(crawl.table().querydone, 1);
    crawl.delete_row(2);
    crawl.table().reorder({3, 0, 2, 1});
    crawl.rows_reordered();
    if (sort_column) {
      order_before_sort = rows_of(crawl.table());
      ASSERT_TRUE(crawl.sort_rows(*sort_column));
    }
    crawl_journal.attach(nullptr);  // closes it
  }
};

TEST_F(JournalTest, AReplayGivesBackRowsSerialsCountsOrderSeenSetAndSettings) {
  crawl_and_edit();
  KeywordTable copy;
  const JournalReplay replay = replay_journal(path, copy);
  EXPECT_EQ(rows_of(copy), rows_of(crawl.table()));
  EXPECT_EQ(copy.querydone, 1);
  EXPECT_EQ(copy.rowserial, crawl.table().rowserial);
  EXPECT_TRUE(copy.is_seen(gbk("工具车")));  // deleted, still seen
  EXPECT_TRUE(replay.complete);
  EXPECT_EQ(replay.settings.seed, seed);
  EXPECT_EQ(replay.settings.delay, 500);
  EXPECT_FALSE(replay.settings.expansion);
  EXPECT_FALSE(replay.settings.filter);
  EXPECT_EQ(journal_rows(path), 4);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(JournalTest, ASortIsReplayedFromItsColumnAndAJournalGoesOnAfterIt) {
  crawl_and_edit(2);  // by count: counts kept as numbers and as text ("1,000")
  ASSERT_NE(rows_of(crawl.table()), order_before_sort);
  KeywordTable copy;
  JournalReplay replay = replay_journal(path, copy);
  EXPECT_EQ(rows_of(copy), rows_of(crawl.table()));
  // By an origin column (the depth), then back to discovery order, written into the same
  // journal.
  for (const std::int32_t column : {5, 0}) {
    {
      JournalRecorder crawl_journal(crawl);
      crawl_journal.attach(std::make_unique<JournalWriter>(path, replay));
      ASSERT_TRUE(crawl.sort_rows(column));
    }
    replay = replay_journal(path, copy);
    EXPECT_EQ(rows_of(copy), rows_of(crawl.table())) << column;
    EXPECT_TRUE(replay.complete);
  }
  EXPECT_EQ(serials_of_rows(crawl.table()), (std::vector<std::int32_t>{1, 2, 4, 5}));
}

TEST_F(JournalTest, AFileCutAnywhereReplaysUpToItsLastWholeRecord) {
  crawl_and_edit();
  const std::string whole = slurp(path);
  const std::string cut = dir / "cut";
  std::size_t previous_rows = 0;
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc)
        .write(whole.data(), static_cast<std::streamsize>(size));
    KeywordTable copy;
    if (size < std::string("VANTOREL-JOURNAL ").size()) {
      EXPECT_THROW(replay_journal(cut, copy), JournalError) << size;
      continue;
    }
    ASSERT_NO_THROW(replay_journal(cut, copy)) << size;
    // Rows only come and go by whole records: never a half-read keyword.
    for (const std::string& row : rows_of(copy)) EXPECT_TRUE(is_valid_utf8(row)) << size;
    previous_rows = static_cast<std::size_t>(copy.row_count());
  }
  EXPECT_EQ(previous_rows, 4u);

  // A damaged byte inside the last record ends the replay before it.
  std::string damaged = whole;
  damaged[damaged.size() - 3] ^= 0x55;
  std::ofstream(cut, std::ios::binary | std::ios::trunc) << damaged;
  KeywordTable copy;
  ASSERT_NO_THROW(replay_journal(cut, copy));
  EXPECT_EQ(copy.row_count(), 4);
  EXPECT_NE(rows_of(copy), rows_of(crawl.table()));  // the last sort is lost
}

// A journal cut by a crash at any byte of its last records, resumed, appended to, cut off
// again (a kill) and resumed once more: what was written after the first resume is all there.
TEST_F(JournalTest, AResumeCutsATornTailSoWhatItAppendsIsReadBack) {
  crawl_and_edit();
  const std::string whole = slurp(path);
  const std::string cut = dir / "cut";
  for (std::size_t size = whole.size() - 120; size <= whole.size(); ++size) {
    std::ofstream(cut, std::ios::binary | std::ios::trunc)
        .write(whole.data(), static_cast<std::streamsize>(size));
    KeywordTable first;
    std::int32_t serial = 0;
    {
      JournalWriter writer(cut, replay_journal(cut, first));
      serial = first.rowserial + 1;
      writer.row_added(serial, gbk("工具新"));
      writer.count_set(serial, "77");
    }  // the process is killed here: nothing more is written
    KeywordTable second;
    replay_journal(cut, second);
    ASSERT_EQ(second.row_count(), first.row_count() + 1) << size;
    const std::int32_t row = second.index_of_serial(serial);
    ASSERT_GE(row, 0) << size;
    EXPECT_EQ(second.count(row), "77") << size;
  }
}

// A stopped crawl's journal says so, also when pages asked for before Stop are merged after
// it; restored as stopped it asks nothing, and once resumed (the CLI's --resume) it is a
// running crawl's journal again.
TEST_F(JournalTest, AStoppedCrawlReplaysAsStoppedUntilItIsResumed) {
  host.graph = kGraph;
  {
    JournalRecorder recorder(crawl);
    recorder.attach(std::make_unique<JournalWriter>(path));
    crawl.start(seed, 500, false, false);
    host.answer(crawl, seed);
    crawl.walk_tick(seed, false);
    crawl.stop();
    host.answer(crawl, seed);  // the row asked for before Stop
  }
  ASSERT_EQ(crawl.table().count(0), "1000");
  {
    KeywordTable copy;
    const JournalReplay replay = replay_journal(path, copy);
    EXPECT_TRUE(replay.stopped);
    EXPECT_FALSE(replay.complete);
    EXPECT_EQ(rows_of(copy), rows_of(crawl.table()));
  }

  GraphHost later;
  later.graph = kGraph;
  {
    Crawl restored{later, kHost};
    restored.restored(replay_journal(path, restored.table()));
    EXPECT_EQ(restored.end(), CrawlEnd::stopped);
    EXPECT_EQ(restored.table().querydone, 0);
    EXPECT_FALSE(restored.walk_timer_on);
    EXPECT_TRUE(restored.start_enabled);
    EXPECT_EQ(status_text(restored.status()), gbk("停止查询！！"));
    later.answer(restored, seed);
    EXPECT_TRUE(later.queries.empty());
  }

  Crawl resumed{later, kHost};
  JournalRecorder recorder(resumed);
  const JournalReplay before = replay_journal(path, resumed.table());
  recorder.attach(std::make_unique<JournalWriter>(path, before));
  resumed.resume(before);
  recorder.attach(nullptr);
  KeywordTable copy;
  EXPECT_FALSE(replay_journal(path, copy).stopped);
  EXPECT_TRUE(resumed.walk_timer_on);
}

// A table whose journal went at a save is journaled whole at its next change: the replay gives
// back its rows (a deleted one too), counts, order, positions and end.
TEST_F(JournalTest, ATableJournaledWholeReplaysAsItStands) {
  for (const bool completed : {true, false}) {
    SCOPED_TRACE(completed ? "completed, a row deleted, sorted" : "stopped");
    GraphHost fresh;
    fresh.graph = kGraph;
    Crawl c{fresh, kHost};
    c.start(seed, 700, true, false);
    fresh.answer(c, seed);
    for (int tick = 0; tick < 50 && c.table().querydone == 0; ++tick) {
      c.walk_tick(seed, false);
      if (!completed && tick == 1) c.stop();
      fresh.answer(c, seed);
      if (c.end() == CrawlEnd::stopped) break;
    }
    ASSERT_EQ(c.end(), completed ? CrawlEnd::completed : CrawlEnd::stopped);
    if (completed) {
      ASSERT_EQ(c.table().querydone, 1);
      c.delete_row(1);
      c.table().reorder({2, 0, 3, 1});
    }
    const std::string whole = dir / (completed ? "whole-completed" : "whole-stopped");
    {
      JournalRecorder recorder(c);
      recorder.record_table(std::make_unique<JournalWriter>(whole));
    }
    KeywordTable copy;
    const JournalReplay replay = replay_journal(whole, copy);
    EXPECT_EQ(rows_of(copy), rows_of(c.table()));
    EXPECT_EQ(copy.rowserial, c.table().rowserial);
    EXPECT_EQ(copy.querydone, c.table().querydone);
    EXPECT_EQ(replay.complete, completed);
    EXPECT_EQ(replay.stopped, !completed);
    EXPECT_EQ(replay.walkindex, c.walkindex);
    EXPECT_EQ(replay.settings.delay, 700);
    EXPECT_TRUE(replay.settings.expansion);
    for (std::int32_t i = 0; i < copy.row_count(); ++i) {
      EXPECT_EQ(copy.origin(i).parent, c.table().origin(i).parent) << i;
    }
  }
}

// A row deleted after the journal went and before the table is journaled whole stays seen:
// a crawl resumed from the new journal does not add its keyword back.
TEST_F(JournalTest, ARowDeletedBeforeATableIsJournaledWholeStaysSeenAfterItsReplay) {
  host.graph = kGraph;
  crawl.start(seed, 500, false, false);
  host.answer(crawl, seed);
  crawl.stop();
  const std::int32_t row = crawl.table().index_of_serial(2);
  ASSERT_EQ(gbk_to_utf8(crawl.table().keyword(row)), "工具书");
  crawl.delete_row(row);
  {
    JournalRecorder recorder(crawl);
    recorder.record_table(std::make_unique<JournalWriter>(path));
  }
  GraphHost later;
  later.graph = kGraph;
  Crawl resumed{later, kHost};
  JournalRecorder recorder(resumed);
  const JournalReplay replay = replay_journal(path, resumed.table());
  EXPECT_TRUE(resumed.table().is_seen(gbk("工具书")));
  EXPECT_EQ(rows_of(resumed.table()), rows_of(crawl.table()));
  recorder.attach(std::make_unique<JournalWriter>(path, replay));
  resumed.resume(replay);
  later.answer(resumed, seed);
  for (int tick = 0; tick < 50 && resumed.table().querydone == 0; ++tick) {
    resumed.walk_tick(seed, false);
    later.answer(resumed, seed);
  }
  ASSERT_EQ(resumed.table().querydone, 1);
  // 工具箱's answer holds 工具书 again: it is not added back.
  EXPECT_EQ(rows_of(resumed.table()), (Strings{"1 工具箱 1000", "3 工具车 7", "4 工具箱 钢 30"}));
}

// A journal's claim is a lock that a second holder cannot take while the first lives, even
// in the same process, and that a closed holder gives back.
TEST_F(JournalTest, AJournalLockHasOneHolderAtATime) {
  const std::string lock = path + ".lock";
  std::optional<FileLock> first = FileLock::try_take(lock);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(FileLock::try_take(lock).has_value());
  first.reset();
  EXPECT_TRUE(FileLock::try_take(lock).has_value());
  EXPECT_THROW(FileLock::try_take(dir / "missing/journal.lock"), FileError);
}

// The suffix pass runs once per Start: a crawl resumed after its pass ended starts no second
// one; one resumed mid-pass goes on with it.
TEST_F(JournalTest, AResumedCrawlGoesOnWithItsSuffixPassOnlyWhereItHadNotEnded) {
  for (const bool pass_ended : {false, true}) {
    {
      JournalWriter writer(path);
      writer.started(CrawlSettings{seed, 500, true, true});
      writer.row_added(1, gbk("工具箱"));
      writer.row_added(2, gbk("工具书"));
      writer.row_handled(0);
      writer.positions(1, pass_ended ? 2 : 1, pass_ended ? 1 : 40);
    }
    GraphHost later;
    Crawl resumed{later, kHost};
    resumed.resume(replay_journal(path, resumed.table()));
    EXPECT_EQ(resumed.expansion_timer_on, !pass_ended) << pass_ended;
    EXPECT_TRUE(resumed.walk_timer_on);
  }
}

TEST_F(JournalTest, ASettingsRecordWithADelayNoRunCanHaveEndsTheReplay) {
  for (const int delay :
       {CrawlSettings::kMinDelay - 1, CrawlSettings::kMaxDelay + 1, -5, 1330925121}) {
    {
      JournalWriter writer(path);
      writer.started(CrawlSettings{seed, delay, true, true});
      writer.row_added(1, seed);
      writer.flush(false);
    }
    GraphHost idle;
    Crawl copy(idle, kHost);
    const JournalReplay replay = replay_journal(path, copy.table());
    EXPECT_FALSE(replay.started) << delay;
    EXPECT_EQ(copy.table().row_count(), 0) << delay;
    copy.resume(replay);  // the timers' periods come from the settings
    EXPECT_EQ(copy.expansion_period, 2 * copy.walk_period) << delay;
  }
}

TEST_F(JournalTest, FilesThatAreNoJournalOrComeFromANewerVersionAreRefused) {
  const struct {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"newer", "VANTOREL-JOURNAL 4\n", "newer version"},
      {"not a journal", "hello\n", "not a crawl journal"},
      {"empty", "", "not a crawl journal"},
  };
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    KeywordTable copy;
    try {
      replay_journal(path, copy);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
    EXPECT_EQ(journal_rows(path), 0) << c.name;
  }
  KeywordTable copy;
  EXPECT_THROW(replay_journal(dir / "missing", copy), JournalError);
}

// Only a regular file no larger than a journal may be is read: a device or a pipe is refused
// at once (neither read without end nor waited on), and so is a larger file.
TEST_F(JournalTest, OnlyARegularFileWithinTheLimitIsRead) {
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = dir / "huge";
  std::ofstream(huge) << "VANTOREL-JOURNAL 2\n";
  std::filesystem::resize_file(huge, kMaxJournalBytes + 1);
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {pipe, "not a regular file"},
      {huge, "File too large"},
  };
  for (const auto& c : cases) {
    KeywordTable copy;
    try {
      replay_journal(c.path, copy);
      ADD_FAILURE() << c.path << ": no error";
    } catch (const JournalError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(journal_file_kind(pipe), JournalFileKind::not_regular);
  EXPECT_EQ(journal_file_kind(huge), JournalFileKind::unfinished);
}

TEST_F(JournalTest, AResumedCrawlAsksAgainForPagesThatNeverCameBackAndEndsAsAWholeOne) {
  host.graph = kGraph;
  JournalRecorder crawl_journal(crawl);
  crawl_journal.attach(std::make_unique<JournalWriter>(path));
  crawl.start(seed, 500, false);
  host.answer(crawl, seed);
  crawl.walk_tick(seed, false);
  crawl.walk_tick(seed, false);
  host.pending.erase(host.pending.begin());  // the first row's page is lost in the crash
  host.answer(crawl, seed);
  crawl.walk_tick(seed, false);  // the third row is asked, then the process dies
  crawl_journal.attach(nullptr);
  host.pending.clear();

  GraphHost later;
  later.graph = kGraph;
  Crawl resumed{later, kHost};
  const JournalReplay replay = replay_journal(path, resumed.table());
  EXPECT_EQ(replay.unhandled_rows, (std::vector<std::int32_t>{1, 3}));
  resumed.resume(replay);
  EXPECT_TRUE(resumed.walk_timer_on);
  for (int tick = 0; tick < 50 && resumed.table().querydone == 0; ++tick) {
    resumed.walk_tick(seed, false);
    later.answer(resumed, seed);
  }
  ASSERT_EQ(resumed.table().querydone, 1);
  later.answer(resumed, seed);

  GraphHost whole_host;
  whole_host.graph = kGraph;
  Crawl whole{whole_host, kHost};
  whole.start(seed, 500, false);
  whole_host.answer(whole, seed);
  for (int tick = 0; tick < 50 && whole.table().querydone == 0; ++tick) {
    whole.walk_tick(seed, false);
    whole_host.answer(whole, seed);
  }
  whole_host.answer(whole, seed);
  // The same keywords with the same counts; the lost page's keywords were appended later, so
  // rows may stand in another order, as they do whenever pages come back in another order.
  auto counts = [](const KeywordTable& table) {
    std::map<std::string, std::string> out;
    for (std::int32_t i = 0; i < table.row_count(); ++i) {
      out[gbk_to_utf8(table.keyword(i))] = table.count(i);
    }
    return out;
  };
  EXPECT_EQ(resumed.table().row_count(), whole.table().row_count());
  EXPECT_EQ(counts(resumed.table()), counts(whole.table()));
}

// A row whose page was read before the crash, though the page showed no figure, is done: the
// resumed walk completes on it without asking for it again.
TEST_F(JournalTest, AResumedCrawlKnowsWhichRowsWereReadWithoutAFigure) {
  host.graph = {{"工具", {{"工具箱"}, ""}}, {"工具箱", {{}, ""}}};
  JournalRecorder crawl_journal(crawl);
  crawl_journal.attach(std::make_unique<JournalWriter>(path));
  crawl.start(seed, 500, false);
  host.answer(crawl, seed);
  crawl.walk_tick(seed, false);
  host.answer(crawl, seed);  // read; the crash comes before the completing tick
  ASSERT_EQ(crawl.table().querydone, 0);
  crawl_journal.attach(nullptr);

  GraphHost later;
  later.graph = host.graph;
  Crawl resumed{later, kHost};
  resumed.resume(replay_journal(path, resumed.table()));
  resumed.walk_tick(seed, false);
  EXPECT_TRUE(later.pending.empty());
  EXPECT_EQ(resumed.end(), CrawlEnd::completed);
  EXPECT_EQ(resumed.table().count(0), "0");
}

}  // namespace
}  // namespace vantorel
