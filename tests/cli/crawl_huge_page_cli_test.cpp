// vantorel-cli crawl against a search service whose every page lists a million related
// searches never seen before: each page yields its first few hundred, the rest are counted as
// dropped, and --max-time still holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <string>

#include "mining/core/page_reader.h"
#include "support/http_server.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr long kLinks = 1'000'000;

// Page `n`: the block the line reader reads, a million links ("n.i") each ending its line;
// about 13 MB, under the crawl's cap on one body.
std::string million_link_page(long n) {
  std::string page = "<html><body>" + gbk("相关搜索") + "<table><tr><td>\n";
  page.reserve(14u << 20);
  const std::string prefix = std::to_string(n) + ".";
  char digits[16];
  for (long i = 0; i < kLinks; ++i) {
    page += prefix;
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    page.append(digits, end);
    page += "</a>\n";
  }
  return page + "</td></tr></table></div></body></html>";
}

// The number after `name ` in the progress line, or -1.
long figure(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(name + " ");
  if (at == std::string::npos) return -1;
  return std::stol(line.substr(at + name.size() + 1));
}

TEST(CrawlHugePage, MaxTimeHoldsAndEachPageYieldsItsFirstFewHundred) {
  std::atomic<long> served{0};
  testing::LocalHttpServer service([&](httplib::Server& s) {
    s.Get("/s", [&](const httplib::Request&, httplib::Response& res) {
      // A type the test server does not compress: its brotli, at the highest quality, would
      // take longer over 13 MB than the crawl's time limit.
      res.set_content(million_link_page(served++), "application/octet-stream");
    });
  });
  testing::TempDir temp;
  const std::string out = (temp.path() / "table.csv").string();
  constexpr int kMaxTime = 3;
  const auto started = std::chrono::steady_clock::now();
  testing::Subprocess cli(VANTOREL_CLI,
                          {"crawl", "--seed", "k", "--no-filter", "--delay", "100", "--out", out,
                           "--max-time", std::to_string(kMaxTime)},
                          {{"VANTOREL_BAIDU_HOST", service.host()}}, temp.path().string());
  ASSERT_EQ(cli.wait(std::chrono::seconds(60)), 3) << cli.err();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Within a second of the limit, with room for starting the program and writing the table on
  // a loaded machine; a page merged whole took many seconds more.
  EXPECT_LT(seconds, kMaxTime + 2.5) << cli.err();

  const std::string err = cli.err();
  const std::string last = err.substr(err.rfind("rows "));
  const long rows = figure(last, "rows");
  const long dropped = figure(last, "dropped");
  const long per_page = static_cast<long>(kRelatedLimit);
  ASSERT_GT(dropped, 0) << last;
  // Every page read brought kRelatedLimit new rows and dropped the rest of its million.
  EXPECT_EQ(dropped % (kLinks - per_page), 0) << last;
  EXPECT_EQ(rows, dropped / (kLinks - per_page) * per_page) << last;
  const std::string table = testing::Subprocess::slurp(out);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), rows + 1);
  EXPECT_NE(table.find("\r\n1,0.0,"), std::string::npos);
}

}  // namespace
}  // namespace vantorel
