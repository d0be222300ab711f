// vantorel-cli crawl against a search service that will not answer as the crawl needs: it
// insists on its verification page, or cannot be reached from the first request. The crawl
// ends with exit status 4, says why, writes the table so far and leaves an existing table
// alone when it has no row.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/refusing_port.h"
#include "support/search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::RefusingPort;
using testing::SearchService;
using testing::Subprocess;
using testing::TempDir;

TEST(CrawlRefusal, AServiceThatWillNotAnswerEndsTheCrawlWithExitFour) {
  const struct Case {
    const char* name;
    bool reachable;
    bool rows_first;  // the seed's page is read before the service starts refusing
    const char* said;
    const char* table;  // what --out holds afterwards
  } cases[] = {
      {"verification pages from the first request", true, false,
       "the search service insists on its verification page", "an older table\r\n"},
      {"verification pages after the seed's page", true, true,
       "the search service insists on its verification page",
       "序号,关键词,百度收录量\r\n1,工具a,0\r\n2,工具b,0\r\n"},
      {"unreachable from the first request", false, false, "the search service cannot be reached",
       "an older table\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SearchService service({{"工具", {{"工具a", "工具b"}, ""}}});
    RefusingPort refusing;
    const std::string out = dir / "table.csv";
    std::ofstream(out, std::ios::binary) << gbk("an older table\r\n");
    if (!c.rows_first) service.block_next(1'000'000);
    Subprocess cli(VANTOREL_CLI,
                   {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--pause", "1",
                    "--out", out, "--max-time", "60"},
                   {{"VANTOREL_BAIDU_HOST", c.reachable ? service.host() : refusing.host()}},
                   dir.path().string());
    if (c.rows_first) {
      for (int i = 0; i < 2000 && service.queries().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      service.block_next(1'000'000);
    }
    EXPECT_EQ(cli.wait(), 4) << cli.err();
    EXPECT_NE(cli.err().find(c.said), std::string::npos) << cli.err();
    EXPECT_NE(cli.err().find("pages given up"), std::string::npos) << cli.err();
    EXPECT_EQ(Subprocess::slurp(out), gbk(c.table));
  }
}

// Every results page blocked, the suggestions asked and answering: the crawl goes on by them
// alone, says so, and completes with their table.
TEST(CrawlRefusal, BlockedPagesLeaveTheCrawlToTheSuggestions) {
  TempDir dir;
  SearchService service({{"工具", {{}, "", {"工具a", "工具b"}}},
                         {"工具a", {{}, "1", {"工具a1"}}},
                         {"工具b", {{}, "2", {}}},
                         {"工具a1", {{}, "3", {}}}});
  service.block_next(1'000'000);
  const std::string out = dir / "table.csv";
  Subprocess cli(VANTOREL_CLI,
                 {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix", "--suggest",
                  "--pause", "1", "--out", out, "--max-time", "60"},
                 {{"VANTOREL_BAIDU_HOST", service.host()}}, dir.path().string());
  EXPECT_EQ(cli.wait(), 0) << cli.err();
  EXPECT_NE(cli.err().find("going on by the search box's suggestions alone"), std::string::npos)
      << cli.err();
  EXPECT_EQ(Subprocess::slurp(out),
            gbk("序号,关键词,百度收录量\r\n1,工具a,0\r\n2,工具b,0\r\n3,工具a1,0\r\n"));
}

}  // namespace
}  // namespace vantorel
