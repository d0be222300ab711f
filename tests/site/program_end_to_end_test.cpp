// The program's own sign-in and forum post against a real vantorel-site: sign in, share a
// completed crawl, and find the thread on the home page and among the account's threads.
#include <gtest/gtest.h>

#include "account/core/community_site.h"
#include "account/core/sync_login.h"
#include "account/core/userlogin.h"
#include "export/core/forum_share.h"
#include "mining/core/keyword_table.h"
#include "mining/core/table_columns.h"
#include "mining/run/forum_post.h"
#include "net/form_post.h"
#include "net/signin_get.h"
#include "site/support/form_client.h"
#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

SigninFetch program_fetch() {
  return [](const std::string& url) { return signin_get(url); };
}

TEST(ProgramEndToEnd, SignsInSharesAndTheThreadShows) {
  SiteProcess site;
  site.add_user("张三&李", "zs@example.cn", "secret 123");

  Session session;
  EXPECT_EQ(userlogin(session, site.host(), g("张三&李"), g("wrong"), program_fetch()),
            SigninOutcome::rejected);
  EXPECT_EQ(session.loggedin, 0);
  ASSERT_EQ(userlogin(session, site.host(), g("张三&李"), g("secret 123"), program_fetch()),
            SigninOutcome::signed_in);
  EXPECT_EQ(session.loggedin, 1);
  EXPECT_EQ(session.entry(1), g("张三&李"));
  EXPECT_EQ(session.entry(6), "0");
  EXPECT_EQ(session.entry(7), "zs@example.cn");

  KeywordTable table;
  for (int i = 0; i < 502; ++i) table.add_row(g("工具") + std::to_string(i) + "&=+%,");
  const std::string subject = share_subject(g("工具"), table.row_count(), g("2026/12/16 10:00:00"));
  ForumClient client;
  sendpost(client, site.host(), session.entry(1), subject, share_message(table));

  const HttpReply home = send_raw(site.port(), get_request(site.host(), "/"));
  ASSERT_EQ(home.status, 200);
  EXPECT_NE(unescape_markup(home.body).find(subject), std::string::npos);

  // The points went up by one for the thread.
  Session again;
  ASSERT_EQ(userlogin(again, site.host(), g("张三&李"), g("secret 123"), program_fetch()),
            SigninOutcome::signed_in);
  EXPECT_EQ(again.entry(6), "1");

  // The synchronised sign-in's address gives the browser a session that sees the thread,
  // message and all, byte for byte.
  const std::string jump = community::jump_address(site.host(), g("张三&李"), g("secret 123"));
  FormClient browser(site.port());
  browser.set_cookie(session_cookie_of(
      send_raw(site.port(), get_request(site.host(), jump.substr(jump.find("/jump.asp"))))));
  ASSERT_FALSE(browser.cookie().empty());
  const HttpReply mine = browser.get("/my.php?item=threads");
  ASSERT_EQ(mine.status, 200);
  const std::string page = unescape_markup(mine.body);
  EXPECT_NE(page.find(subject), std::string::npos);
  const std::optional<std::string> link = between(mine.body, "/thread.php?tid=", "\"");
  ASSERT_TRUE(link.has_value());
  const HttpReply thread = browser.get("/thread.php?tid=" + *link);
  ASSERT_EQ(thread.status, 200);
  EXPECT_NE(unescape_markup(thread.body).find(table_row_text(table, 299)), std::string::npos);
  EXPECT_EQ(unescape_markup(thread.body).find(table_row_text(table, 300)), std::string::npos);
}

// The program's synchronised login against the real site: the address it opens holds a ticket
// and no password, signs the browser in to the account once, and is dead after that.
TEST(ProgramEndToEnd, SynchronisedLoginOpensAOneTimeTicketAddress) {
  SiteProcess site;
  site.add_user("王五", "ww@example.cn", "pass+word 1");
  Session session;
  ASSERT_EQ(userlogin(session, site.host(), g("王五"), g("pass+word 1"), program_fetch()),
            SigninOutcome::signed_in);
  const std::string address =
      sync_login_address(site.host(), g("王五"), g("pass+word 1"),
                         [](const std::string& url, const std::string& body) {
                           return form_post(url, body, SigninLimits{});
                         });
  const std::string prefix = "http://" + site.host() + "/jump.asp?ticket=";
  ASSERT_TRUE(address.starts_with(prefix)) << address;
  EXPECT_EQ(address.find("pass"), std::string::npos);

  const std::string target = address.substr(address.find("/jump.asp"));
  FormClient browser(site.port());
  browser.set_cookie(session_cookie_of(send_raw(site.port(), get_request(site.host(), target))));
  ASSERT_FALSE(browser.cookie().empty());
  const HttpReply mine = browser.get("/my.php?item=threads");
  ASSERT_EQ(mine.status, 200);
  EXPECT_NE(unescape_markup(mine.body).find(g("王五")), std::string::npos);

  EXPECT_EQ(session_cookie_of(send_raw(site.port(), get_request(site.host(), target))), "");
  EXPECT_EQ(site.log().find(address.substr(prefix.size())), std::string::npos);
}

}  // namespace
}  // namespace vantorel::site_test
