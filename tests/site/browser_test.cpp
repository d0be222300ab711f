// One pass through the site in a real browser (headless Chromium over WebDriver): register
// through the form, sign in through /logging.php, open the account's threads.
#include <gtest/gtest.h>

#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/site_process.h"
#include "site/support/webdriver.h"

namespace vantorel::site_test {
namespace {

void fill(WebDriver& browser, const std::string& css, const std::string& text) {
  browser.type(browser.find(css), text);
}

TEST(SiteBrowser, RegisterSignInAndOpenMyThreads) {
  if (const auto why = WebDriver::unavailable()) GTEST_SKIP() << "no browser test: " << *why;
  SiteProcess site;
  const std::string root = "http://" + site.host();
  const std::string name = "浏览器用户";  // sent by the browser as GBK through the form
  WebDriver browser;

  browser.open(root + "/register.php");
  EXPECT_EQ(browser.title(), "注册帐号 - Vantorel 社区");
  fill(browser, "#username", name);
  fill(browser, "#password", "网页密码123");
  fill(browser, "#password2", "网页密码123");
  fill(browser, "#email", "web@example.cn");
  browser.click(browser.find("button[type=submit]"));
  ASSERT_EQ(browser.wait_for_title("注册成功 - Vantorel 社区"), "注册成功 - Vantorel 社区");

  // The account exists under the GBK bytes of the name: the program's sign-in finds it, and
  // its share is stored under it.
  const HttpReply share = send_raw(
      site.port(), send_post_request(post_body(share_fields(g(name), g("浏览器里的帖子"), "x"))));
  ASSERT_EQ(share.status, 200);

  browser.open(root + "/logging.php");
  fill(browser, "#username", name);
  fill(browser, "#password", "网页密码123");
  browser.click(browser.find("button[type=submit]"));
  ASSERT_EQ(browser.wait_for_url(root + "/my.php?item=threads"), root + "/my.php?item=threads");

  browser.open(root + "/my.php?item=threads");
  EXPECT_EQ(browser.title(), "我的帖子 - Vantorel 社区");
  EXPECT_EQ(browser.text_of(browser.find("header .who")), name);
  EXPECT_EQ(browser.text_of(browser.find("td.subject a")), "浏览器里的帖子");
}

}  // namespace
}  // namespace vantorel::site_test
