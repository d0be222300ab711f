// One pass through the site in a real browser (headless Chromium over WebDriver, through the
// program's own WebDriver client and chromedriver's keeper): register through the form, sign in
// through /logging.php, open the account's threads. Only loopback addresses are reachable from
// the browser: every other host name resolves to nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "net/driver_process.h"
#include "net/webdriver_client.h"
#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/site_process.h"
#include "support/waiting.h"

namespace vantorel::site_test {
namespace {

using namespace std::chrono_literals;

// The browser's session on a chromedriver of its own; every command must succeed, or the test
// fails with the server's reason.
class Browser {
 public:
  Browser() {
    if (const auto fault =
            driver_.start(*find_on_path("chromedriver"), {}, dir_ / "chromedriver.log")) {
      throw std::runtime_error("chromedriver did not start: " + *fault);
    }
    client_.emplace(driver_.port());
    const nlohmann::json capabilities = {
        {"alwaysMatch",
         {{"browserName", "chrome"},
          {"goog:chromeOptions",
           {{"binary", *find_on_path("chromium")},
            {"args",
             {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--disable-default-apps", "--disable-domain-reliability",
              "--disable-client-side-phishing-detection", "--no-default-browser-check",
              "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--window-size=1024,768",
              "--user-data-dir=" + dir_ / "profile"}}}}}}};
    value(client_->new_session(capabilities), "new session");
  }
  ~Browser() {
    if (client_) client_->end_session();
  }

  void open(const std::string& url) { value(client_->navigate_to(url, 30), "open " + url); }
  std::string title() { return value(client_->title(), "title").get<std::string>(); }
  std::string url() { return value(client_->current_url(), "url").get<std::string>(); }
  // A click on a submit button may return before the next page has loaded: these wait (up to
  // ten seconds) until the title or address is the one expected, and return the last seen.
  std::string wait_for_title(const std::string& expected) {
    return wait_for([this] { return title(); }, expected);
  }
  std::string wait_for_url(const std::string& expected) {
    return wait_for([this] { return url(); }, expected);
  }
  // The element that the CSS selector finds first.
  std::string find(const std::string& css) {
    return WebDriverClient::element_id(value(client_->find_element(css), "find " + css));
  }
  void type(const std::string& css, const std::string& text) {
    value(client_->command("POST", element(find(css)) + "/value", {{"text", text}}),
          "type into " + css);
  }
  void click(const std::string& css) { value(client_->element_click(find(css)), "click " + css); }
  std::string text_of(const std::string& css) {
    return value(client_->command("GET", element(find(css)) + "/text"), "text of " + css)
        .get<std::string>();
  }

 private:
  static nlohmann::json value(const WebDriverReply& reply, const std::string& what) {
    if (!reply.ok) throw std::runtime_error("WebDriver " + what + ": " + reply.error);
    return reply.value;
  }
  std::string element(const std::string& id) const {
    return "/session/" + client_->session() + "/element/" + id;
  }
  template <typename Read>
  static std::string wait_for(Read read, const std::string& expected) {
    std::string seen;
    vantorel::testing::wait_until(
        [&] {
          seen = read();
          return seen == expected;
        },
        10s, 50ms);
    return seen;
  }

  TempDir dir_;
  DriverProcess driver_;
  std::optional<WebDriverClient> client_;
};

TEST(SiteBrowser, RegisterSignInAndOpenMyThreads) {
  for (const char* program : {"chromium", "chromedriver"}) {
    if (!find_on_path(program)) {
      GTEST_SKIP() << "no browser test: " << program
                   << " is not installed (Debian packages chromium and chromium-driver; "
                      "scripts/install-deps.sh installs them)";
    }
  }
  SiteProcess site;
  const std::string root = "http://" + site.host();
  const std::string name = "浏览器用户";  // sent by the browser as GBK through the form
  Browser browser;

  browser.open(root + "/register.php");
  EXPECT_EQ(browser.title(), "注册帐号 - Vantorel 社区");
  browser.type("#username", name);
  browser.type("#password", "网页密码123");
  browser.type("#password2", "网页密码123");
  browser.type("#email", "web@example.cn");
  browser.click("button[type=submit]");
  ASSERT_EQ(browser.wait_for_title("注册成功 - Vantorel 社区"), "注册成功 - Vantorel 社区");

  // The account exists under the GBK bytes of the name: the program's sign-in finds it, and
  // its share is stored under it.
  const HttpReply share = send_raw(
      site.port(), send_post_request(post_body(share_fields(g(name), g("浏览器里的帖子"), "x"))));
  ASSERT_EQ(share.status, 200);

  browser.open(root + "/logging.php");
  browser.type("#username", name);
  browser.type("#password", "网页密码123");
  browser.click("button[type=submit]");
  ASSERT_EQ(browser.wait_for_url(root + "/my.php?item=threads"), root + "/my.php?item=threads");

  browser.open(root + "/my.php?item=threads");
  EXPECT_EQ(browser.title(), "我的帖子 - Vantorel 社区");
  EXPECT_EQ(browser.text_of("header .who"), name);
  EXPECT_EQ(browser.text_of("td.subject a"), "浏览器里的帖子");
}

}  // namespace
}  // namespace vantorel::site_test
