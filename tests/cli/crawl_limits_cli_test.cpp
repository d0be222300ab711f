// vantorel-cli crawl with the walk's limits, against a local search service: what each limit
// leaves in the table, what the summary says, and a stopped crawl resumed with its limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::SearchNode;
using testing::SearchService;
using testing::Subprocess;

// Depth 1: the seed's related searches; "锤子" lacks the seed.
const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱", "工具Pro", "工具书", "锤子"}, "9"}},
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

// The temporary folder belongs to one test, so tables and journals of different tests never meet.
// temp is declared before dir because members initialise in declaration order and dir takes its
// path from it.
struct CrawlLimitsCli : ::testing::Test {
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();

  Subprocess run(const SearchService& service, std::vector<std::string> args) {
    // The fixed options go in front of the test's own, since the subcommand has to be the first
    // argument. A crawl that hangs on a broken limit still runs under a 60 second cap.
    args.insert(args.begin(), {"crawl", "--delay", "100", "--no-suffix", "--max-time", "60"});
    return Subprocess(VANTOREL_CLI, args, {{"VANTOREL_BAIDU_HOST", service.host()}}, dir.string());
  }
};

// Rows come with their serial and count already written, as "1,工具箱,100". The whole text is joined
// as UTF-8 and converted once, so it compares byte for byte with the file.
std::string table(const std::vector<std::string>& rows) {
  std::string csv = "序号,关键词,百度收录量\r\n";
  for (const std::string& row : rows) csv += row + "\r\n";
  return gbk(csv);
}

// Rows are expected breadth first, all of depth 1 before depth 2. With --max-rows 5 the filter
// decides who gets the last places: without 锤子, both related searches of 工具箱 fit; with it as row
// 4, only 工具箱 钢 does. An excluded keyword is not walked either: PRO keeps out 工具Pro and 工具箱 pro版,
// and 工具PRO 下载 is never met, hence 2 and not 3.
TEST_F(CrawlLimitsCli, EachLimitGivesTheTableTheGraphImpliesWithTheFilterOnAndOff) {
  const struct Case {
    std::vector<std::string> options;
    std::vector<std::string> rows;
    const char* said;  // in the summary, or nullptr
  } cases[] = {
      {{"--max-depth", "1"}, {"1,工具箱,100", "2,工具Pro,50", "3,工具书,20"}, nullptr},
      {{"--max-depth", "1", "--no-filter"},
       {"1,工具箱,100", "2,工具Pro,50", "3,工具书,20", "4,锤子,7"},
       nullptr},
      {{"--max-rows", "5"},
       {"1,工具箱,100", "2,工具Pro,50", "3,工具书,20", "4,工具箱 钢,3", "5,工具箱 pro版,2"},
       "--max-rows 5 reached"},
      {{"--max-rows", "5", "--no-filter"},
       {"1,工具箱,100", "2,工具Pro,50", "3,工具书,20", "4,锤子,7", "5,工具箱 钢,3"},
       "--max-rows 5 reached"},
      {{"--exclude", "PRO"},
       {"1,工具箱,100", "2,工具书,20", "3,工具箱 钢,3", "4,工具书 推荐,4", "5,工具箱 钢 大,6"},
       "keywords kept out by --exclude 2"},
      {{"--exclude", "pRo，钢", "--max-depth", "2", "--no-filter"},
       {"1,工具箱,100", "2,工具书,20", "3,锤子,7", "4,工具书 推荐,4", "5,锤子 工具,5"},
       "keywords kept out by --exclude 3"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& o : c.options) name += o + " ";
    SCOPED_TRACE(name);
    SearchService service(kGraph);
    const std::string out = (dir / "out.csv").string();
    std::vector<std::string> args{"--seed", "工具", "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Subprocess cli = run(service, args);
    ASSERT_EQ(cli.wait(), 0) << cli.err();
    EXPECT_EQ(Subprocess::slurp(out), table(c.rows));
    if (c.said) {
      EXPECT_NE(cli.err().find(c.said), std::string::npos) << cli.err();
    }
    // The row limit must be named exactly when it ended the crawl, so the depth and --exclude
    // cases also check its absence. The null test comes first because a std::string cannot be
    // built from nullptr.
    EXPECT_EQ(cli.err().find("--max-rows") != std::string::npos,
              c.said && std::string(c.said).starts_with("--max-rows"))
        << cli.err();
  }
}

// Stopped part way (its journal left behind) and resumed, the crawl keeps its limits, which
// --resume does not take again, and ends with the table of the crawl that was not stopped.
TEST_F(CrawlLimitsCli, AStoppedCrawlResumesWithItsLimits) {
  // Excluding pro leaves seven reachable keywords, the seventh being 工具箱 钢 大 at depth 3. A limit
  // of 6 therefore cuts off exactly that one, and losing either limit on resume would change the
  // table.
  const std::vector<std::string> limits = {"--max-rows", "6", "--exclude", "pro", "--no-filter"};
  SearchService whole_service(kGraph);
  const std::string whole = (dir / "whole.csv").string();
  std::vector<std::string> args{"--seed", "工具", "--out", whole};
  args.insert(args.end(), limits.begin(), limits.end());
  Subprocess uninterrupted = run(whole_service, args);
  ASSERT_EQ(uninterrupted.wait(), 0) << uninterrupted.err();
  EXPECT_EQ(Subprocess::slurp(whole), table({"1,工具箱,100", "2,工具书,20", "3,锤子,7",
                                             "4,工具箱 钢,3", "5,工具书 推荐,4", "6,锤子 工具,5"}));

  SearchService service(kGraph);
  const std::string journal = (dir / "crawl.journal").string();
  const std::string out = (dir / "resumed.csv").string();
  // Stopped after its first pages, before the walk could have read them all.
  std::vector<std::string> first_args{"crawl",     "--seed",      "工具",       "--delay",
                                      "300",       "--no-suffix", "--max-time", "0.45",
                                      "--journal", journal,       "--out",      out};
  first_args.insert(first_args.end(), limits.begin(), limits.end());
  // Started directly because run() would add its own --delay 100 and --max-time 60. At 300 ms
  // between requests, 0.45 s leaves room for about two pages.
  Subprocess first(VANTOREL_CLI, first_args, {{"VANTOREL_BAIDU_HOST", service.host()}},
                   dir.string());
  ASSERT_EQ(first.wait(), 3) << first.err();  // stopped, not completed

  // This attempt must leave the journal usable, as the next command resumes from the same file.
  Subprocess refused(VANTOREL_CLI, {"crawl", "--resume", journal, "--max-rows", "9"},
                     {{"VANTOREL_BAIDU_HOST", service.host()}}, dir.string());
  EXPECT_EQ(refused.wait(), 1);
  EXPECT_NE(refused.err().find("--resume takes the limits from its file"), std::string::npos)
      << refused.err();

  Subprocess last(VANTOREL_CLI, {"crawl", "--resume", journal, "--out", out},
                  {{"VANTOREL_BAIDU_HOST", service.host()}}, dir.string());
  ASSERT_EQ(last.wait(), 0) << last.err();
  EXPECT_EQ(Subprocess::slurp(out), Subprocess::slurp(whole));
  // No limit was given on this command line, so the 6 can only have come from the journal.
  EXPECT_NE(last.err().find("--max-rows 6 reached"), std::string::npos) << last.err();
}

}  // namespace
}  // namespace vantorel
