// vantorel-cli batch as a user runs it against the local search service: each seed's table is
// the table a crawl of that seed alone gives; a batch killed and run again ends with the same
// tables and crawls no seed again; a blocked seed is tried again after the others; lanes go
// through their own proxies; and arguments that cannot make a batch are refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mining/core/journal.h"
#include "mining/core/keyword_table.h"
#include "support/search_service.h"
#include "support/socks_proxy.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace vantorel {
namespace {

using testing::SearchNode;
using testing::SearchService;
using testing::Subprocess;

// Three seeds whose keywords never meet, so each request names its seed.
const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱", "工具书", "软件"}, "约1,200个"}},
    {"工具箱", {{"工具箱 钢", "工具书"}, ""}},
    {"工具书", {{"在线工具书"}, "约30个"}},
    {"工具箱 钢", {{}, ""}},
    {"在线工具书", {{}, ""}},
    {"软件", {{"软件下载", "软件园", "软件 手机"}, ""}},
    {"软件下载", {{"软件下载 免费"}, "约9个"}},
    {"软件园", {{}, ""}},
    {"软件 手机", {{"软件 手机 版"}, ""}},
    {"软件下载 免费", {{}, ""}},
    {"软件 手机 版", {{}, ""}},
    {"手机", {{"手机壳", "手机 价格"}, ""}},
    {"手机壳", {{"手机壳 硅胶"}, ""}},
    {"手机 价格", {{}, ""}},
    {"手机壳 硅胶", {{}, ""}},
};

// The seed file: a comment, a blank line and a repeat, so the seeds stand on lines 2, 4, 6.
const std::string kSeedFile = "# the test's seeds\n工具\n\n软件\n 工具 \n手机\n";
const std::vector<std::pair<std::string, std::string>> kSeeds = {
    {"0002-工具", "工具"}, {"0004-软件", "软件"}, {"0006-手机", "手机"}};

// The family a keyword belongs to: the seed it starts with.
std::string family(const std::string& keyword) {
  for (const auto& [name, seed] : kSeeds) {
    if (keyword.starts_with(seed)) return seed;
  }
  return {};
}

// The rows a journal holds so far; 0 when it holds none yet.
int rows_in_journal(const std::string& path) {
  KeywordTable table;
  try {
    replay_journal(path, table);
  } catch (const JournalError&) {
    return 0;
  }
  return table.row_count();
}

// Polls `done` until it holds, for 30 s at most; whether it held.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct SeedState {
  std::string status;
  int attempts = 0;
  long long rows = 0;
  int exit_status = -1;
};

// The manifest's rows by file name, read as another program would.
std::map<std::string, SeedState> read_manifest(const std::string& path) {
  std::map<std::string, SeedState> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, status, attempts, rows, exit_status FROM seeds", -1,
                         &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      SeedState s;
      s.status = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      s.attempts = sqlite3_column_int(stmt, 2);
      s.rows = sqlite3_column_int64(stmt, 3);
      s.exit_status =
          sqlite3_column_type(stmt, 4) == SQLITE_NULL ? -1 : sqlite3_column_int(stmt, 4);
      out[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = s;
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

struct BatchCli : ::testing::Test {
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();
  std::string out_dir = (dir / "out").string();
  const std::string seeds = (dir / "seeds.txt").string();
  const std::vector<std::string> kCrawlOptions = {"--delay", "100", "--no-suffix"};

  void SetUp() override { std::ofstream(seeds, std::ios::binary) << kSeedFile; }

  Subprocess run(const SearchService& service, const std::vector<std::string>& args,
                 const std::string& name = "batch") {
    std::filesystem::create_directories(dir / name);
    return Subprocess(VANTOREL_CLI, args, {{"VANTOREL_BAIDU_HOST", service.host()}},
                      (dir / name).string());
  }

  Subprocess batch(const SearchService& service, std::vector<std::string> extra = {},
                   const std::string& name = "batch") {
    std::vector<std::string> args = {"batch", "--seeds", seeds, "--out-dir", out_dir};
    args.insert(args.end(), kCrawlOptions.begin(), kCrawlOptions.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return run(service, args, name);
  }

  // The table a crawl of `seed` alone gives, against a service of its own.
  std::string single_table(const std::string& seed) {
    SearchService alone(kGraph);
    const std::string out = (dir / ("alone-" + seed + ".csv")).string();
    std::vector<std::string> args = {"crawl", "--seed", seed, "--out", out};
    args.insert(args.end(), kCrawlOptions.begin(), kCrawlOptions.end());
    Subprocess cli = run(alone, args, "alone");
    EXPECT_EQ(cli.wait(), 0) << cli.err();
    return Subprocess::slurp(out);
  }

  std::string table(const std::string& name) {
    return Subprocess::slurp((std::filesystem::path(out_dir) / (name + ".csv")).string());
  }
  std::map<std::string, SeedState> manifest() {
    return read_manifest((std::filesystem::path(out_dir) / "manifest.sqlite").string());
  }
};

TEST_F(BatchCli, EachSeedsTableIsTheTableOfItsCrawlAlone) {
  SearchService service(kGraph);
  Subprocess cli = batch(service, {"--lanes", "2"});
  ASSERT_EQ(cli.wait(std::chrono::seconds(60)), 0) << cli.err();
  const auto states = manifest();
  ASSERT_EQ(states.size(), kSeeds.size());
  for (const auto& [name, seed] : kSeeds) {
    const std::string expected = single_table(seed);
    ASSERT_NE(expected.find("\r\n3,"), std::string::npos) << seed << ": " << expected;
    EXPECT_EQ(table(name), expected) << name;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(out_dir) / (name + ".journal")));
    const SeedState& s = states.at(name);
    EXPECT_EQ(s.status, "done") << name;
    EXPECT_EQ(s.attempts, 1) << name;
    EXPECT_EQ(s.exit_status, 0) << name;
    EXPECT_EQ(s.rows, std::count(expected.begin(), expected.end(), '\n') - 1) << name;
  }
  // Each page asked once: no seed crawled twice, the repeated seed not at all.
  std::vector<std::string> queries = service.queries();
  std::sort(queries.begin(), queries.end());
  EXPECT_EQ(std::adjacent_find(queries.begin(), queries.end()), queries.end());
  EXPECT_NE(cli.err().find("1 repeated seeds left out"), std::string::npos) << cli.err();
  EXPECT_NE(cli.err().find("3 seeds: 3 done"), std::string::npos) << cli.err();

  // Run again, the batch finds every seed done and asks nothing.
  const std::size_t asked = service.queries().size();
  Subprocess again = batch(service, {"--lanes", "2"}, "again");
  EXPECT_EQ(again.wait(), 0) << again.err();
  EXPECT_EQ(service.queries().size(), asked);
}

// Killed (SIGKILL) or stopped (SIGTERM) while a seed is half crawled: run again, the finished
// seeds are kept, the unfinished one goes on from its journal (its seed's page, read before,
// is not asked again), the seeds not begun are crawled, and every table is the one an
// undisturbed crawl gives.
TEST_F(BatchCli, KilledOrStoppedAndRunAgainItEndsWithTheSameTablesAndCrawlsNoSeedAgain) {
  struct Case {
    int signal;
    int exit_status;   // of the first run; -1: killed
    const char* left;  // the half-crawled seed's status
  };
  for (const Case& c : {Case{SIGKILL, -1, "running"}, Case{SIGTERM, 3, "stopped"}}) {
    SCOPED_TRACE(c.signal);
    out_dir = (dir / ("out-" + std::to_string(c.signal))).string();
    SearchService service(kGraph);
    // The second seed's deepest page is slow to come, so the signal finds it half crawled.
    service.delay("软件 手机 版", std::chrono::seconds(3));
    const std::string journal = (std::filesystem::path(out_dir) / "0004-软件.journal").string();
    {
      Subprocess first = batch(service, {"--lanes", "1"}, "first");
      ASSERT_TRUE(eventually([&] {
        return manifest()["0004-软件"].status == "running" && std::filesystem::exists(journal) &&
               rows_in_journal(journal) >= 3;
      })) << first.err();
      EXPECT_EQ(first.stop(c.signal), c.exit_status) << first.err();
    }
    const auto before = manifest();
    EXPECT_EQ(before.at("0002-工具").status, "done");
    EXPECT_EQ(before.at("0004-软件").status, c.left);
    EXPECT_EQ(before.at("0006-手机").status, "waiting");
    const std::size_t asked_before = service.queries().size();

    service.delay("软件 手机 版", std::chrono::milliseconds(0));
    Subprocess second = batch(service, {"--lanes", "1"}, "second");
    ASSERT_EQ(second.wait(std::chrono::seconds(60)), 0) << second.err();
    EXPECT_NE(second.err().find("0004-软件 goes on from its journal"), std::string::npos)
        << second.err();
    const std::vector<std::string> all = service.queries();
    const std::vector<std::string> after(all.begin() + asked_before, all.end());
    for (const std::string& q : after) {
      EXPECT_NE(family(q), "工具") << "a finished seed was asked again: " << q;
      EXPECT_NE(q, "软件") << "the unfinished seed was started again";
    }
    EXPECT_NE(std::find(after.begin(), after.end(), "手机"), after.end());
    for (const auto& [name, seed] : kSeeds) {
      EXPECT_EQ(table(name), single_table(seed)) << name;
      EXPECT_EQ(manifest().at(name).status, "done") << name;
    }
  }
}

// One lane: the blocked seed's lane goes on to the other seeds, and the blocked one is tried
// again once they are done and its wait is over, going on from its journal.
TEST_F(BatchCli, ABlockedSeedIsTriedAgainAfterTheOthers) {
  SearchService service(kGraph);
  service.block("工具");
  Subprocess cli = batch(service, {"--lanes", "1", "--pause", "1", "--retry-wait", "1"});
  ASSERT_TRUE(eventually([&] { return manifest()["0002-工具"].status == "blocked"; })) << cli.err();
  EXPECT_EQ(manifest()["0002-工具"].exit_status, 4);
  service.block("工具", false);
  ASSERT_EQ(cli.wait(std::chrono::seconds(60)), 0) << cli.err();
  EXPECT_NE(cli.err().find("0002-工具 blocked, tried again in 1 s"), std::string::npos)
      << cli.err();

  // The seed's page: blocked first, then the other seeds, then the seed again.
  const std::vector<std::string> q = service.queries();
  const auto first = std::find(q.begin(), q.end(), "工具");
  const auto retry =
      std::find(std::make_reverse_iterator(q.end()), std::make_reverse_iterator(q.begin()), "工具")
          .base() -
      1;
  ASSERT_LT(first, retry);
  for (const char* other : {"软件", "手机"}) {
    const auto at = std::find(q.begin(), q.end(), other);
    EXPECT_LT(first, at) << other;
    EXPECT_LT(at, retry) << other;
  }
  const auto states = manifest();
  EXPECT_EQ(states.at("0002-工具").attempts, 2);
  EXPECT_EQ(states.at("0004-软件").attempts, 1);
  for (const auto& [name, seed] : kSeeds) {
    EXPECT_EQ(states.at(name).status, "done") << name;
    EXPECT_EQ(table(name), single_table(seed)) << name;
  }
}

// A seed blocked at every attempt: the batch gives up after the attempts asked for and says so
// with exit status 4, the other seeds done.
TEST_F(BatchCli, ASeedBlockedAtEveryAttemptEndsTheBatchWithStatus4) {
  SearchService service(kGraph);
  service.block("手机");
  Subprocess cli =
      batch(service, {"--lanes", "2", "--pause", "1", "--retry-wait", "1", "--attempts", "2"});
  ASSERT_EQ(cli.wait(std::chrono::seconds(90)), 4) << cli.err();
  const auto states = manifest();
  EXPECT_EQ(states.at("0006-手机").status, "blocked");
  EXPECT_EQ(states.at("0006-手机").attempts, 2);
  EXPECT_EQ(states.at("0002-工具").status, "done");
  EXPECT_EQ(states.at("0004-软件").status, "done");
  EXPECT_NE(cli.err().find("0006-手机 blocked, no attempt left"), std::string::npos) << cli.err();
}

// Each lane's requests leave through its own proxy.
TEST_F(BatchCli, EachLaneGoesThroughItsProxy) {
  SearchService service(kGraph);
  testing::SocksProxy one;
  testing::SocksProxy two;
  Subprocess cli = batch(
      service, {"--proxy", "socks5h://" + one.address(), "--proxy", "socks5://" + two.address()});
  ASSERT_EQ(cli.wait(std::chrono::seconds(60)), 0) << cli.err();
  EXPECT_GT(one.connections(), 0);
  EXPECT_GT(two.connections(), 0);
  for (const auto& [name, seed] : kSeeds) EXPECT_EQ(table(name), single_table(seed)) << name;
}

TEST_F(BatchCli, ArgumentsThatMakeNoBatchAreRefused) {
  SearchService service(kGraph);
  const std::string empty = (dir / "empty.txt").string();
  std::ofstream(empty) << "# nothing\n\n";
  const std::string gbk = (dir / "gbk.txt").string();
  std::ofstream(gbk, std::ios::binary) << "\xB9\xA4\xBE\xDF\n";
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--out-dir", out_dir}, "--seeds is required"},
      {{"--seeds", seeds}, "--out-dir is required"},
      {{"--seeds", empty, "--out-dir", out_dir}, "holds no seed"},
      {{"--seeds", gbk, "--out-dir", out_dir}, "line 1 is not valid UTF-8"},
      {{"--seeds", seeds, "--out-dir", out_dir, "--lanes", "0"}, "--lanes must be"},
      {{"--seeds", seeds, "--out-dir", out_dir, "--lanes", "2", "--proxy", "http://127.0.0.1:9"},
       "--proxy must be given once per lane"},
      {{"--seeds", seeds, "--out-dir", out_dir, "--out", "x.csv"}, "unknown option '--out'"},
      {{"--seeds", seeds, "--out-dir", out_dir, "--delay", "50"}, "--delay must be"},
      {{"--seeds", seeds, "--out-dir", out_dir, "--retry-wait", "0"}, "--retry-wait must be"},
      {{"--seeds", seeds, "--out-dir", seeds}, "seeds.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"batch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Subprocess cli = run(service, args);
    EXPECT_EQ(cli.wait(), 1) << c.says;
    EXPECT_NE(cli.err().find(c.says), std::string::npos) << cli.err();
  }
  EXPECT_TRUE(service.queries().empty());

  // A folder that holds another list's manifest is not taken over.
  Subprocess done = batch(service);
  ASSERT_EQ(done.wait(), 0) << done.err();
  std::ofstream(seeds, std::ios::app) << "相机\n";
  Subprocess other = batch(service, {}, "other");
  EXPECT_EQ(other.wait(), 1);
  EXPECT_NE(other.err().find("manifest of another list of seeds"), std::string::npos)
      << other.err();
}

}  // namespace
}  // namespace vantorel
