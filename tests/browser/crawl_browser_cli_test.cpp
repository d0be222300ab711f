// vantorel-cli crawl --browser: results pages through Chromium over WebDriver, against the
// local stand-in. The browser is kept to loopback (every other host resolves to nothing).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "net/webdriver_client.h"
#include "support/search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::SearchNode;
using testing::SearchService;
using testing::Subprocess;

const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱", "工具书", "软件"}, "9"}},
    {"工具箱", {{"工具箱 钢", "工具书"}, "1,000"}},
    {"工具书", {{"在线工具书"}, "200"}},
    {"工具箱 钢", {{}, "30"}},
    {"在线工具书", {{}, "5"}},
};

// Polls until `done` holds or `limit` has passed; whether it held.
template <typename Done>
bool within(std::chrono::milliseconds limit, Done done) {
  for (const auto deadline = std::chrono::steady_clock::now() + limit; !done();) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

struct CrawlBrowserCli : ::testing::Test {
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();
  // Every process the crawl starts inherits this mark, so its leftovers can be found.
  const std::string mark = "VANTOREL_TEST_MARK=" + dir.string();

  void SetUp() override {
    for (const char* program : {"/usr/bin/chromium", "/usr/bin/chromedriver"}) {
      if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed";
    }
  }

  std::map<std::string, std::string> environment(const SearchService& service) const {
    return {{"VANTOREL_BAIDU_HOST", service.host()},
            {"XDG_STATE_HOME", (dir / "state").string()},
            {"VANTOREL_BROWSER_FLAGS", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"},
            {"VANTOREL_TEST_MARK", dir.string()}};
  }
  std::vector<std::string> args(const std::string& out, std::vector<std::string> extra) const {
    std::vector<std::string> a = {"crawl", "--seed",      "工具",  "--delay",
                                  "100",   "--no-suffix", "--out", out};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  std::unique_ptr<Subprocess> crawl(const SearchService& service, const std::string& out,
                                    std::vector<std::string> extra,
                                    std::map<std::string, std::string> more = {}) {
    std::map<std::string, std::string> env = environment(service);
    env.insert(more.begin(), more.end());
    return std::make_unique<Subprocess>(VANTOREL_CLI, args(out, std::move(extra)), env,
                                        dir.string());
  }

  // The processes that carry the mark: the browser's, chromedriver and its keeper.
  std::vector<std::string> marked_processes() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string environ = Subprocess::slurp(entry.path() / "environ");
      if (environ.find(mark + '\0') == std::string::npos) continue;
      std::string command = Subprocess::slurp(entry.path() / "cmdline");
      std::replace(command.begin(), command.end(), '\0', ' ');
      found.push_back(name + ": " + command.substr(0, 120));
    }
    return found;
  }
  std::vector<std::string> marked_browsers() const {
    std::vector<std::string> found;
    for (const std::string& p : marked_processes()) {
      if (p.find("chrom") != std::string::npos) found.push_back(p);
    }
    return found;
  }
  ::testing::AssertionResult no_browser_left() const {
    if (within(15s, [&] { return marked_processes().empty(); })) {
      return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure() << "left:";
    for (const std::string& p : marked_processes()) failure << "\n  " << p;
    return failure;
  }

  // The table of the crawl without a browser.
  std::string pool_table(bool today = false) {
    SearchService plain(kGraph);
    if (today) plain.use_today_markup();
    const std::string out = (dir / "pool.csv").string();
    Subprocess cli(VANTOREL_CLI, args(out, {}), environment(plain), dir.string());
    EXPECT_EQ(cli.wait(), 0) << cli.err();
    return Subprocess::slurp(out);
  }
};

TEST_F(CrawlBrowserCli, BrowserCrawlGivesTheTableOfThePoolAndLeavesNoProcess) {
  // GBK pages, read by the browser and handed on as its UTF-8 document: the same rows and
  // counts. The page in today's markup too.
  for (const bool today : {false, true}) {
    SCOPED_TRACE(today ? "today's markup" : "line markup");
    const std::string expected = pool_table(today);
    ASSERT_NE(expected.find("\r\n4,"), std::string::npos) << expected;
    SearchService service(kGraph);
    if (today) service.use_today_markup();
    const std::string out = (dir / "browser.csv").string();
    const auto cli = crawl(service, out, {"--browser"});
    ASSERT_EQ(cli->wait(120s), 0) << cli->err();
    EXPECT_EQ(Subprocess::slurp(out), expected);
    EXPECT_EQ(service.queries().size(), 5u);
    const std::regex memory(R"(peak memory: this process (\d+) MiB, browser (\d+) MiB)");
    std::smatch figures;
    const std::string err = cli->err();
    ASSERT_TRUE(std::regex_search(err, figures, memory)) << err;
    EXPECT_GT(std::stoi(figures[2]), 0) << err;
    EXPECT_TRUE(no_browser_left());
  }
  // The profile is the user's alone, and kept for the next crawl.
  EXPECT_EQ(std::filesystem::status(dir / "state/vantorel/browser").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "state/vantorel/browser/profile"));
}

// Stop (SIGINT, as Ctrl-C gives) ends the browser in order; kill -9 of the crawl leaves the
// keeper to end it. Either way no process of the browser is left.
TEST_F(CrawlBrowserCli, NoBrowserProcessOutlivesStopOrKill) {
  const struct {
    const char* name;
    int signal;
    int status;  // the crawl's exit status; -1: killed
  } cases[] = {{"stop", SIGINT, 3}, {"kill -9", SIGKILL, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SearchService service(kGraph);
    service.delay("工具箱", 8s);  // the crawl is loading that page when the signal comes
    const auto cli = crawl(service, (dir / "out.csv").string(), {"--browser"});
    ASSERT_TRUE(within(60s, [&] {
      return service.queries().size() >= 2 && marked_browsers().size() >= 2;
    })) << cli->err();
    EXPECT_EQ(cli->stop(c.signal), c.status) << cli->err();
    EXPECT_TRUE(no_browser_left());
  }
}

// Without Chromium or chromedriver, or a window asked for without a display: a clear error
// naming what to install, exit status 1, and no request.
TEST_F(CrawlBrowserCli, AMissingProgramIsNamedWithItsDebianPackage) {
  const std::filesystem::path only_chromium = dir / "only-chromium";
  const std::filesystem::path only_driver = dir / "only-driver";
  std::filesystem::create_directories(only_chromium);
  std::filesystem::create_directories(only_driver);
  std::filesystem::create_symlink("/usr/bin/chromium", only_chromium / "chromium");
  std::filesystem::create_symlink("/usr/bin/chromedriver", only_driver / "chromedriver");
  const struct {
    const char* name;
    std::vector<std::string> extra;
    std::map<std::string, std::string> env;
    const char* message;
  } cases[] = {
      {"no chromedriver",
       {"--browser"},
       {{"PATH", only_chromium.string()}},
       "install the Debian package chromium-driver"},
      {"no chromium",
       {"--browser"},
       {{"PATH", only_driver.string()}},
       "install the Debian package chromium)"},
      {"no display", {"--browser", "--show-browser"}, {{"DISPLAY", ""}}, "needs a display"},
      {"window without browser", {"--show-browser"}, {}, "--show-browser needs --browser"},
  };
  SearchService service(kGraph);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cli = crawl(service, (dir / "out.csv").string(), c.extra, c.env);
    EXPECT_EQ(cli->wait(), 1) << cli->err();
    EXPECT_NE(cli->err().find(c.message), std::string::npos) << cli->err();
  }
  EXPECT_TRUE(service.queries().empty());
}

// A display of its own for a visible browser.
class Xvfb {
 public:
  Xvfb() {
    for (int n = 90; n < 200 && !server_; ++n) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        continue;
      }
      display_ = ":" + std::to_string(n);
      server_ = std::make_unique<Subprocess>(
          "Xvfb",
          std::vector<std::string>{display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
          std::map<std::string, std::string>{},
          Subprocess::Streams{"/dev/null", "/dev/null", "/dev/null"});
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (!within(10s, [&] { return std::filesystem::exists(socket); })) server_.reset();
    }
  }
  bool running() const { return server_ != nullptr; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::unique_ptr<Subprocess> server_;
};

// With a visible window a verification page waits for the user: the crawl says so, counts no
// pause down, and goes on by itself once the button is pressed in the browser's own tab (here
// through WebDriver, as a user's click), to the whole table.
TEST_F(CrawlBrowserCli, AVerificationPassedInTheWindowLetsTheCrawlComplete) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const std::string expected = pool_table();
  Xvfb display;
  ASSERT_TRUE(display.running());
  SearchService service(kGraph);
  service.block_next(1);
  const std::string out = (dir / "out.csv").string();
  const auto cli =
      crawl(service, out, {"--browser", "--show-browser"}, {{"DISPLAY", display.display()}});
  static const std::regex told(R"(complete it in the browser window \(WebDriver session )"
                               R"(http://127\.0\.0\.1:(\d+)/session/([0-9a-f]+)\))");
  std::smatch session;
  std::string err;
  ASSERT_TRUE(within(60s, [&] {
    err = cli->err();
    return std::regex_search(err, session, told);
  })) << err;
  // The crawl waits as long as the user takes.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(cli->running());
  EXPECT_EQ(service.queries().size(), 1u);

  WebDriverClient user(std::stoi(session[1]));
  user.attach(session[2]);
  const WebDriverReply button = user.find_element("#pass");
  ASSERT_TRUE(button.ok) << button.error;
  const WebDriverReply click = user.element_click(WebDriverClient::element_id(button.value));
  ASSERT_TRUE(click.ok) << click.error;

  ASSERT_EQ(cli->wait(120s), 0) << cli->err();
  EXPECT_EQ(Subprocess::slurp(out), expected);
  EXPECT_EQ(service.verification_pages(), 1);
  EXPECT_EQ(cli->err().find("pausing"), std::string::npos) << cli->err();
  EXPECT_TRUE(no_browser_left());
}

}  // namespace
}  // namespace vantorel
