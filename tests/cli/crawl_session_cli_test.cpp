// vantorel-cli crawl against the stand-in of the search service as it is reported today: over
// https with the tests' CA, a session cookie it insists on, a pace it checks; and the cookies
// a user brings from a browser with --cookies, kept between crawls in a private file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/cli_run.h"
#include "support/search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace vantorel {
namespace {

using testing::SearchNode;
using testing::Subprocess;

const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱", "工具书", "软件"}, ""}},
    {"工具箱", {{"工具箱 钢", "工具书"}, ""}},
    {"工具书", {{"在线工具书"}, ""}},
    {"工具箱 钢", {{}, ""}},
    {"在线工具书", {{}, ""}},
};

struct CrawlSessionCli : ::testing::Test {
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();
  const std::string state = (dir / "state").string();
  const std::string cookie_file = state + "/vantorel/cookies.txt";

  // The crawl the tests ask for, as a user would against the real service.
  Subprocess crawl(const testing::SearchService& service, const std::string& out,
                   std::vector<std::string> extra = {}) {
    return testing::run_cli(service, testing::crawl_args("工具", out, extra, "500"), dir.string(),
                            {{"VANTOREL_CA_FILE", service.ca_file()}, {"XDG_STATE_HOME", state}});
  }

  // The table of an undisturbed crawl of kGraph in today's markup.
  std::string undisturbed_table() {
    testing::SearchService plain(kGraph);
    plain.use_today_markup();
    const std::string out = (dir / "undisturbed.csv").string();
    Subprocess cli = testing::run_cli(plain, testing::crawl_args("工具", out), dir.string());
    EXPECT_EQ(cli.wait(), 0) << cli.err();
    return Subprocess::slurp(out);
  }
};

TEST_F(CrawlSessionCli, TodaysServiceOverHttpsYieldsTheWholeTable) {
  const std::string expected = undisturbed_table();
  testing::TodaysSearchService service(kGraph);
  const std::string out = (dir / "out.csv").string();
  Subprocess cli = crawl(service, out);
  ASSERT_EQ(cli.wait(std::chrono::seconds(120)), 0) << cli.err();
  EXPECT_EQ(Subprocess::slurp(out), expected);
  EXPECT_LE(service.verification_pages(), 1);
}

// A session cookie brought from a browser (a Cookie line) carries the crawl over https with no
// verification page; the jar is then kept in the private cookie file, which carries the next
// crawl without --cookies. No cookie's value reaches the output.
TEST_F(CrawlSessionCli, ImportedCookiesCarryTheCrawlAndAreKeptForTheNext) {
  const std::string expected = undisturbed_table();
  ASSERT_NE(expected.find("\r\n4,"), std::string::npos) << expected;  // the whole graph
  testing::TodaysSearchService service(kGraph);
  const std::string session = service.new_session();
  const std::string exported = (dir / "exported.txt").string();
  std::ofstream(exported) << "Cookie: BAIDUID_BFESS=" << session << "; PSTM=1700000000\n";

  const std::string out = (dir / "out.csv").string();
  Subprocess first = crawl(service, out, {"--cookies", exported});
  ASSERT_EQ(first.wait(), 0) << first.err();
  EXPECT_EQ(Subprocess::slurp(out), expected);
  EXPECT_EQ(service.verification_pages(), 0);
  EXPECT_EQ(first.err().find(session), std::string::npos) << first.err();
  EXPECT_EQ(first.out(), "");

  struct stat file {};
  ASSERT_EQ(::stat(cookie_file.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  struct stat folder {};
  ASSERT_EQ(::stat((state + "/vantorel").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_NE(Subprocess::slurp(cookie_file).find("\tBAIDUID_BFESS\t" + session), std::string::npos);

  const std::string again = (dir / "again.csv").string();
  Subprocess second = crawl(service, again);
  ASSERT_EQ(second.wait(), 0) << second.err();
  EXPECT_EQ(Subprocess::slurp(again), expected);
  EXPECT_EQ(service.verification_pages(), 0);
  for (const std::string& line : service.cookie_lines()) {
    EXPECT_NE(line.find("BAIDUID_BFESS=" + session), std::string::npos) << line;
  }
}

// A file that cannot be read or holds no cookie of the service ends the command with status 1
// and a plain message, before any request.
TEST_F(CrawlSessionCli, AnUnusableCookieFileIsRefusedBeforeTheCrawl) {
  testing::TodaysSearchService service(kGraph);
  const struct {
    const char* name;
    const char* contents;  // nullptr: no file
    const char* message;
  } cases[] = {
      {"missing.txt", nullptr, "missing.txt"},
      {"page.html", "<html><body>not cookies</body></html>\n",
       "is neither a cookies.txt file nor a Cookie line"},
      {"other.txt", ".example.com\tTRUE\t/\tFALSE\t0\tNID\tsecret-value\n",
       "holds no cookie of 127.0.0.1"},
  };
  for (const auto& c : cases) {
    const std::string path = (dir / c.name).string();
    if (c.contents) std::ofstream(path) << c.contents;
    Subprocess cli = crawl(service, (dir / "out.csv").string(), {"--cookies", path});
    EXPECT_EQ(cli.wait(), 1) << c.name << ": " << cli.err();
    EXPECT_NE(cli.err().find(c.message), std::string::npos) << c.name << ": " << cli.err();
    EXPECT_EQ(cli.err().find("secret-value"), std::string::npos) << cli.err();
  }
  EXPECT_TRUE(service.queries().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
}

}  // namespace
}  // namespace vantorel
