// vantorel-cli crawl against a local search service, run as a user runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "mining/core/journal.h"
#include "support/search_service.h"
#include "support/socks_proxy.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::SearchNode;
using testing::SearchService;
using testing::Subprocess;

struct CrawlCli : ::testing::Test {
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();

  Subprocess run(const SearchService& service, const std::vector<std::string>& args) {
    return Subprocess(VANTOREL_CLI, args, {{"VANTOREL_BAIDU_HOST", service.host()}}, dir.string());
  }
  // The same, for crawls that run side by side: each has its own folder for its output.
  std::unique_ptr<Subprocess> start(const SearchService& service,
                                    const std::vector<std::string>& args,
                                    const std::string& folder) {
    std::filesystem::create_directory(dir / folder);
    return std::make_unique<Subprocess>(
        VANTOREL_CLI, args,
        std::map<std::string, std::string>{{"VANTOREL_BAIDU_HOST", service.host()}},
        (dir / folder).string());
  }
};

// The search box's suggestions are there for a crawl that asks for them; the others never do.
const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱", "工具书", "软件"}, "9", {"工具书", "工具 推荐", "锤子"}}},
    {"工具箱", {{"工具箱,钢", "工具书"}, "1,000", {"工具\\盒"}}},
    {"工具书", {{"\"工具\"书"}, "200"}},
    {"工具箱,钢", {{}, "30"}},
    {"\"工具\"书", {{}, "5"}},
    {"工具 推荐", {{}, "12"}},
    {"工具\\盒", {{}, "8"}},
};

// The CSV a completed crawl of kGraph writes.
std::string graph_table() {
  return gbk(
      "序号,关键词,百度收录量\r\n"
      "1,工具箱,1000\r\n"
      "2,工具书,200\r\n"
      "3,\"工具箱,钢\",30\r\n"
      "4,\"\"\"工具\"\"书\",5\r\n");
}

TEST_F(CrawlCli, CompletedCrawlWritesTheTableByteForByte) {
  SearchService service(kGraph);
  const std::string out = (dir / "out.csv").string();
  Subprocess cli =
      run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--out", out});
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), graph_table());
  EXPECT_EQ(cli.out(), "");
  EXPECT_NE(cli.err().find("rows 4"), std::string::npos) << cli.err();
  EXPECT_TRUE(service.suggestion_queries().empty());
}

// Through --proxy every request goes by the proxy, and the table is the same.
TEST_F(CrawlCli, AProxyCarriesEveryRequestToTheSameTable) {
  SearchService service(kGraph);
  testing::SocksProxy proxy;
  const std::string out = (dir / "out.csv").string();
  Subprocess cli = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix",
                                 "--out", out, "--proxy", "socks5h://" + proxy.address()});
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), graph_table());
  EXPECT_GT(proxy.connections(), 0);
}

// With --suggest each keyword's suggestions follow its page's related searches, through the
// seen set and the filter, and are walked like any row: from the search host in the JSON
// form, or from VANTOREL_SUGGEST_HOST in the script form, the same table byte for byte.
TEST_F(CrawlCli, SuggestGivesTheTableTheGraphImpliesFromEitherForm) {
  const std::string expected =
      gbk("序号,关键词,百度收录量\r\n"
          "1,工具箱,1000\r\n"
          "2,工具书,200\r\n"
          "3,工具 推荐,12\r\n"
          "4,\"工具箱,钢\",30\r\n"
          "5,工具\\盒,8\r\n"
          "6,\"\"\"工具\"\"书\",5\r\n");
  const std::vector<std::string> walked = {"工具",      "工具箱",   "工具书",    "工具 推荐",
                                           "工具箱,钢", "工具\\盒", "\"工具\"书"};
  for (const bool own_host : {false, true}) {
    SCOPED_TRACE(own_host ? "script form on its own host" : "JSON form on the search host");
    SearchService service(kGraph);
    SearchService suggestions(kGraph);
    std::map<std::string, std::string> env = {{"VANTOREL_BAIDU_HOST", service.host()}};
    if (own_host) env["VANTOREL_SUGGEST_HOST"] = suggestions.host();
    const std::string out = (dir / (own_host ? "su.csv" : "sugrec.csv")).string();
    Subprocess cli(VANTOREL_CLI,
                   {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--suggest",
                    "--out", out, "--max-time", "30"},
                   env, dir.string());
    ASSERT_EQ(cli.wait(), 0) << cli.err();
    EXPECT_EQ(Subprocess::slurp(out), expected);
    EXPECT_EQ(service.queries(), walked);
    EXPECT_EQ((own_host ? suggestions : service).suggestion_queries(), walked);
    EXPECT_TRUE((own_host ? service : suggestions).suggestion_queries().empty());
    EXPECT_TRUE(suggestions.queries().empty());
  }
}

TEST_F(CrawlCli, PagesInTableMarkupGiveTheSameTable) {
  SearchService service(kGraph);
  service.use_table_markup();
  const std::string out = (dir / "out.csv").string();
  Subprocess cli =
      run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--out", out});
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), graph_table());
}

TEST_F(CrawlCli, PagesInTodaysMarkupGiveTheSameRows) {
  SearchService service(kGraph);
  service.use_today_markup();
  const std::string out = (dir / "out.csv").string();
  Subprocess cli =
      run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--out", out});
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  // The same rows in the same order; today's pages show no figure, so every count stays 0.
  EXPECT_EQ(Subprocess::slurp(out), gbk("序号,关键词,百度收录量\r\n"
                                        "1,工具箱,0\r\n"
                                        "2,工具书,0\r\n"
                                        "3,\"工具箱,钢\",0\r\n"
                                        "4,\"\"\"工具\"\"书\",0\r\n"));
}

TEST_F(CrawlCli, WritesTxtToStandardOutputWithoutFilter) {
  SearchService service({{"seo", {{"SEO", "tools"}, ""}}, {"tools", {{}, "2"}}});
  Subprocess cli = run(service, {"crawl", "--seed", "SEO", "--delay", "100", "--no-suffix",
                                 "--no-filter", "--format", "txt"});
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  // The seed is lower-cased, so "SEO" is new; "tools" holds no seed but the filter is off.
  EXPECT_EQ(cli.out(), "1,SEO,0\r\n2,tools,2\r\n");
}

TEST_F(CrawlCli, MaxTimeStopsAndStillWritesTheTable) {
  // The last row's page is slow to come, so the crawl cannot complete within the time.
  SearchService service({{"工具", {{"工具箱", "工具书"}, ""}}});
  service.delay("工具书", std::chrono::seconds(5));
  const std::string out = (dir / "partial.txt").string();
  Subprocess cli = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--format",
                                 "txt-header", "--out", out, "--max-time", "1"});
  EXPECT_EQ(cli.wait(), 3) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), gbk("序号,关键词,百度收录量\r\n1,工具箱,0\r\n2,工具书,0\r\n"));
  // The expansion ran beside the walk once the table had two rows.
  const auto queries = service.queries();
  EXPECT_NE(std::find(queries.begin(), queries.end(), "工具 c"), queries.end());
}

TEST_F(CrawlCli, InterruptStopsAndStillWritesTheTable) {
  SearchService service({{"工具", {{"工具箱"}, ""}}});
  service.delay("工具箱", std::chrono::seconds(5));  // the crawl cannot complete before the signal
  const std::string out = (dir / "interrupted.csv").string();
  Subprocess cli = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--out", out});
  // Wait until the crawl has its row, then interrupt it as Ctrl-C does.
  for (int i = 0; i < 200 && service.queries().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(cli.pid, SIGINT);
  EXPECT_EQ(cli.wait(), 3) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), gbk("序号,关键词,百度收录量\r\n1,工具箱,0\r\n"));
}

TEST_F(CrawlCli, VerificationPagesPauseTheCrawlWhichEndsAsAnUndisturbedOne) {
  SearchService service(kGraph);
  // The seed's page and the next: two pauses in a row are waited out (three would end the
  // crawl as refused).
  service.block_next(2);
  const std::string out = (dir / "paused.csv").string();
  Subprocess cli = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix",
                                 "--pause", "1", "--out", out, "--max-time", "30"});
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), graph_table());
  EXPECT_NE(cli.err().find("security verification: pausing"), std::string::npos) << cli.err();
  EXPECT_NE(cli.err().find("failed 0"), std::string::npos) << cli.err();
}

TEST_F(CrawlCli, ARowThatFailsThreeTimesIsCountedAsFailedAndTheCrawlCompletes) {
  SearchService service(kGraph);
  service.fail("工具箱,钢");  // every time
  const std::string out = (dir / "failed.csv").string();
  Subprocess cli = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix",
                                 "--out", out, "--max-time", "30"});
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  EXPECT_NE(Subprocess::slurp(out).find(gbk("3,\"工具箱,钢\",0\r\n")), std::string::npos);
  EXPECT_NE(cli.err().find("failed 1"), std::string::npos) << cli.err();
  const auto queries = service.queries();
  EXPECT_EQ(std::count(queries.begin(), queries.end(), "工具箱,钢"), 3);
}

// A tree of keywords three levels deep under "工具", each page with a figure: a crawl of it
// takes a few seconds at the shortest delay.
std::map<std::string, SearchNode> deep_graph() {
  std::map<std::string, SearchNode> graph;
  std::vector<std::string> level = {"工具"};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<std::string> next;
    for (const std::string& parent : level) {
      SearchNode node{{}, std::to_string(parent.size() * 7 + depth)};
      for (int i = 0; i < 3; ++i) node.related.push_back(parent + std::to_string(i));
      next.insert(next.end(), node.related.begin(), node.related.end());
      graph[parent] = node;
    }
    level = next;
  }
  for (const std::string& leaf : level) graph[leaf] = {{}, "1"};
  return graph;
}

// The table's rows as keyword and count, whatever their order and serials.
std::map<std::string, std::string> rows_by_keyword(const std::string& csv) {
  std::map<std::string, std::string> rows;
  std::size_t at = csv.find("\r\n") + 2;  // after the header line
  while (at < csv.size()) {
    const std::size_t end = csv.find("\r\n", at);
    const std::string line = csv.substr(at, end - at);
    const std::size_t first = line.find(',');
    const std::size_t last = line.rfind(',');
    rows[line.substr(first + 1, last - first - 1)] = line.substr(last + 1);
    at = end + 2;
  }
  return rows;
}

// An error answer is a failed request, whatever its status, on the seed, a row or the last
// row: the keyword alone failing is given up after three requests and the rest is crawled.
TEST_F(CrawlCli, ErrorAnswersFailTheirKeywordAlone) {
  struct Case {
    int status;
    const char* keyword;  // UTF-8
  };
  std::vector<Case> cases;
  for (const int status : {404, 500, 503, 429}) {
    for (const char* keyword : {"工具", "工具书", "\"工具\"书"}) cases.push_back({status, keyword});
  }
  // One service and one crawl per case, all at once.
  std::vector<std::unique_ptr<SearchService>> services;
  std::vector<std::unique_ptr<Subprocess>> runs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    services.push_back(std::make_unique<SearchService>(kGraph));
    services.back()->fail(cases[i].keyword, -1, cases[i].status);
    runs.push_back(start(*services.back(),
                         {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--out",
                          (dir / std::to_string(i)).string(), "--max-time", "60"},
                         "run" + std::to_string(i)));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.status) + " " + c.keyword);
    EXPECT_EQ(runs[i]->wait(), 0) << runs[i]->err();
    const auto queries = services[i]->queries();
    EXPECT_EQ(std::count(queries.begin(), queries.end(), c.keyword), 3);
    const std::string table = Subprocess::slurp((dir / std::to_string(i)).string());
    if (std::string(c.keyword) == "工具") {
      EXPECT_NE(runs[i]->err().find("查询失败：种子关键词的结果页取不到"), std::string::npos)
          << runs[i]->err();
      EXPECT_EQ(table, gbk("序号,关键词,百度收录量\r\n"));
      continue;
    }
    EXPECT_NE(runs[i]->err().find("failed 1"), std::string::npos) << runs[i]->err();
    // The failing row's count stays "0"; a failing 工具书 also hides the row its page brings.
    const std::string expected =
        c.keyword == std::string("工具书")
            ? gbk("序号,关键词,百度收录量\r\n1,工具箱,1000\r\n2,工具书,0\r\n3,\"工具箱,钢\",30\r\n")
            : gbk("序号,关键词,百度收录量\r\n1,工具箱,1000\r\n2,工具书,200\r\n3,\"工具箱,钢\","
                  "30\r\n"
                  "4,\"\"\"工具\"\"书\",0\r\n");
    EXPECT_EQ(table, expected);
  }
}

// The service out of reach for ten seconds mid-crawl: the crawl waits, gives nothing up and
// ends with the table of an undisturbed crawl, byte for byte.
TEST_F(CrawlCli, ATenSecondOutageEndsWithTheUndisturbedTable) {
  SearchService undisturbed_service(deep_graph());
  SearchService service(deep_graph());
  const std::string undisturbed = (dir / "undisturbed.csv").string();
  const std::string out = (dir / "outage.csv").string();
  // Side by side, each with its own stderr.
  const std::unique_ptr<Subprocess> whole_run =
      start(undisturbed_service,
            {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--out", undisturbed},
            "undisturbed");
  const std::unique_ptr<Subprocess> cli_run =
      start(service,
            {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--pause", "1", "--out",
             out, "--max-time", "60"},
            "outage");
  Subprocess& whole = *whole_run;
  Subprocess& cli = *cli_run;
  for (int i = 0; i < 400 && service.queries().size() < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  service.go_down_for(std::chrono::seconds(10));
  ASSERT_EQ(whole.wait(), 0) << whole.err();
  ASSERT_EQ(cli.wait(), 0) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), Subprocess::slurp(undisturbed));
  EXPECT_NE(cli.err().find("search service out of reach: pausing"), std::string::npos) << cli.err();
  EXPECT_NE(cli.err().find("failed 0"), std::string::npos) << cli.err();
}

TEST_F(CrawlCli, AJournalledCrawlKilledTwiceAndResumedEndsWithTheWholeTable) {
  SearchService whole_service(deep_graph());
  const std::string whole = (dir / "whole.csv").string();
  Subprocess uninterrupted = run(
      whole_service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--out", whole});
  ASSERT_EQ(uninterrupted.wait(), 0) << uninterrupted.err();

  SearchService service(deep_graph());
  const std::string journal = (dir / "crawl.journal").string();
  const std::string out = (dir / "resumed.csv").string();
  Subprocess first = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix",
                                   "--journal", journal, "--out", out});
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  kill(first.pid, SIGKILL);
  first.wait();
  Subprocess second = run(service, {"crawl", "--resume", journal, "--out", out});
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  kill(second.pid, SIGKILL);
  second.wait();
  Subprocess last = run(service, {"crawl", "--resume", journal, "--out", out});
  ASSERT_EQ(last.wait(), 0) << last.err();

  const auto expected = rows_by_keyword(Subprocess::slurp(whole));
  EXPECT_EQ(expected.size(), 39u);
  EXPECT_EQ(rows_by_keyword(Subprocess::slurp(out)), expected);
}

// The same with --suggest, every keyword of the tree suggesting one more: the resumed crawl
// keeps the setting and ends with the table of an uninterrupted one.
TEST_F(CrawlCli, AJournalledCrawlWithSuggestionsKilledAndResumedEndsWithTheWholeTable) {
  std::map<std::string, SearchNode> graph = deep_graph();
  for (auto& [keyword, node] : std::map<std::string, SearchNode>(graph)) {
    graph[keyword].suggestions = {keyword + "推"};
    graph[keyword + "推"] = {{}, "2"};
  }
  SearchService whole_service(graph);
  const std::string whole = (dir / "whole.csv").string();
  Subprocess uninterrupted = run(whole_service, {"crawl", "--seed", "工具", "--delay", "100",
                                                 "--no-suffix", "--suggest", "--out", whole});
  ASSERT_EQ(uninterrupted.wait(), 0) << uninterrupted.err();

  SearchService service(graph);
  const std::string journal = (dir / "crawl.journal").string();
  const std::string out = (dir / "resumed.csv").string();
  Subprocess first = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix",
                                   "--suggest", "--journal", journal, "--out", out});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(first.pid, SIGKILL);
  first.wait();
  const std::size_t asked_before = service.suggestion_queries().size();
  Subprocess last = run(service, {"crawl", "--resume", journal, "--out", out});
  ASSERT_EQ(last.wait(), 0) << last.err();
  EXPECT_GT(service.suggestion_queries().size(), asked_before);  // the setting was kept

  const auto expected = rows_by_keyword(Subprocess::slurp(whole));
  EXPECT_EQ(expected.size(), 39u + 40u);
  EXPECT_EQ(rows_by_keyword(Subprocess::slurp(out)), expected);
}

// A journal belongs to one running crawl: another crawl or a resume of it is refused while
// it runs, and the running crawl goes on undisturbed.
TEST_F(CrawlCli, ASecondCrawlOnARunningJournalIsRefused) {
  SearchService service({{"工具", {{"工具箱"}, ""}}});
  service.delay("工具箱", std::chrono::seconds(3));
  const std::string journal = (dir / "crawl.journal").string();
  Subprocess first = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--journal",
                                   journal, "--out", (dir / "first.csv").string()});
  for (int i = 0; i < 400 && service.queries().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<std::vector<std::string>> others = {
      {"crawl", "--seed", "工具", "--journal", journal}, {"crawl", "--resume", journal}};
  for (const auto& args : others) {
    Subprocess second = run(service, args);
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.err().find("in use by another crawl"), std::string::npos) << second.err();
  }
  ASSERT_EQ(first.wait(), 0) << first.err();
  KeywordTable table;
  EXPECT_TRUE(replay_journal(journal, table).complete);
  EXPECT_EQ(table.row_count(), 1);
}

TEST_F(CrawlCli, ResumeRefusesAJournalOfANewerFormat) {
  SearchService service({});
  const std::string journal = (dir / "newer.journal").string();
  std::ofstream(journal) << "VANTOREL-JOURNAL 9\n";
  Subprocess cli = run(service, {"crawl", "--resume", journal});
  EXPECT_EQ(cli.wait(), 1);
  EXPECT_NE(cli.err().find("newer version"), std::string::npos) << cli.err();
  EXPECT_TRUE(service.queries().empty());
}

TEST_F(CrawlCli, ErrorsExitOneWithAMessage) {
  SearchService service({});
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"crawl", "--seed", "工具", "--out", "/nonexistent-folder/out.csv"},
       "Cannot create file \"/nonexistent-folder/out.csv\". No such file or directory"},
      {{"crawl", "--seed", "工具", "--delay", "50"}, "--delay must be"},
      {{"crawl", "--seed", "工具", "--format", "xls"}, "--format must be"},
      {{"crawl"}, "--seed is required"},
      {{"crawl", "--seed", "\xB9\xA4"}, "not valid UTF-8"},
      {{"crawl", "--seed", "x", "--bogus"}, "unknown option"},
      {{"crawl", "--seed", "x", "--proxy", ""}, "--proxy needs an address"},
      {{"crawl", "--seed", "x", "--browser", "--proxy", "http://127.0.0.1:9"},
       "--proxy does not reach the browser's pages"},
  };
  for (const auto& c : cases) {
    Subprocess cli = run(service, c.args);
    EXPECT_EQ(cli.wait(), 1) << c.message;
    EXPECT_NE(cli.err().find(c.message), std::string::npos) << cli.err();
  }
  EXPECT_TRUE(service.queries().empty());  // nothing was crawled
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The tree of deep_graph() told by the search box's suggestions alone: no page has a related
// search.
std::map<std::string, SearchNode> suggestion_tree() {
  std::map<std::string, SearchNode> graph;
  for (const auto& [keyword, node] : deep_graph()) {
    graph[keyword] = SearchNode{{}, node.count, node.related};
  }
  return graph;
}

// Its table, breadth first: each keyword's suggestions in their order, counts 0.
std::string suggestion_tree_table() {
  std::string csv = "序号,关键词,百度收录量\r\n";
  std::vector<std::string> level = {"工具"};
  int serial = 0;
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<std::string> next;
    for (const std::string& parent : level) {
      for (int i = 0; i < 3; ++i) {
        next.push_back(parent + std::to_string(i));
        csv += std::to_string(++serial) + "," + next.back() + ",0\r\n";
      }
    }
    level = next;
  }
  return gbk(csv);
}

TEST_F(CrawlCli, ASuggestionWalkAsksNoResultsPageAndGoesOnFromItsJournal) {
  SearchService whole_service(suggestion_tree());
  const std::string whole = (dir / "whole.csv").string();
  Subprocess uninterrupted = run(whole_service, {"crawl", "--seed", "工具", "--delay", "100",
                                                 "--no-suffix", "--suggest-only", "--out", whole});
  ASSERT_EQ(uninterrupted.wait(), 0) << uninterrupted.err();
  EXPECT_EQ(Subprocess::slurp(whole), suggestion_tree_table());
  EXPECT_TRUE(whole_service.queries().empty());               // no results page
  EXPECT_EQ(whole_service.suggestion_queries().size(), 40u);  // the seed and 39 rows

  SearchService service(suggestion_tree());
  const std::string journal = (dir / "crawl.journal").string();
  const std::string out = (dir / "resumed.csv").string();
  Subprocess first = run(service, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix",
                                   "--suggest-only", "--journal", journal, "--out", out});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(first.pid, SIGKILL);
  first.wait();
  Subprocess last = run(service, {"crawl", "--resume", journal, "--out", out});
  ASSERT_EQ(last.wait(), 0) << last.err();
  EXPECT_EQ(Subprocess::slurp(out), suggestion_tree_table());
  EXPECT_TRUE(service.queries().empty());
}

TEST_F(CrawlCli, SuggestAndSuggestOnlyExcludeEachOther) {
  SearchService service(kGraph);
  Subprocess cli = run(service, {"crawl", "--seed", "工具", "--suggest", "--suggest-only"});
  EXPECT_EQ(cli.wait(), 1);
  EXPECT_NE(cli.err().find("exclude each other"), std::string::npos) << cli.err();
}

}  // namespace
}  // namespace vantorel
