// The browser sign-in (/logging.php), the account's threads (/my.php) and the password change
// (/memcp.php), over plain HTTP.
#include <gtest/gtest.h>

#include "site/support/form_client.h"
#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/signin_xml.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

// The form is both fetched from and posted to this address, query included.
constexpr const char* kPasswordPage = "/memcp.php?action=profile&typeid=1";

// Checks a password through the program's sign-in address, apart from any browser session. A reply
// without the XML declaration counts as a refusal, whatever its status.
bool signs_in(const SiteProcess& site, std::string_view name, std::string_view password) {
  const HttpReply reply = send_raw(site.port(), signin_request(site.host(), name, password));
  return read_signin_xml(reply.body).has_declaration;
}

// Signs the client in through the sign-in form; returns the final reply of the POST.
HttpReply sign_in(FormClient& browser, const std::string& name, const std::string& password) {
  // The form is loaded before it is posted, as a visitor would do, so that the client has the
  // page's session and token.
  browser.get("/logging.php");
  return browser.post("/logging.php", {{"username", name}, {"password", password}});
}

TEST(SiteMemberPages, WithoutASessionTheyLeadToTheSignInPage) {
  SiteProcess site;
  for (const char* target : {"/my.php?item=threads", kPasswordPage}) {
    SCOPED_TRACE(target);
    const HttpReply reply = send_raw(site.port(), get_request(site.host(), target));
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.header("Location"), "/logging.php");
  }
  // A cookie that names no session is no session.
  const HttpReply forged = send_raw(site.port(), get_request(site.host(), "/my.php?item=threads",
                                                             "vt_session=" + std::string(64, 'a')));
  // The made-up cookie has the length and digits of a real token, so its form alone does not give
  // it away.
  EXPECT_EQ(forged.status, 302);
}

// Both accounts have a thread, so a list that ignored the owner would show the second one and
// fail.
TEST(SiteMemberPages, SignInShowsOnlyTheAccountsOwnThreads) {
  SiteProcess site;
  site.add_user("孙七", "s@example.cn", "secret1");
  site.add_user("other", "o@example.cn", "secret1");
  send_raw(site.port(), send_post_request(post_body(share_fields(g("孙七"), "mine", "x"))));
  send_raw(site.port(), send_post_request(post_body(share_fields("other", "theirs", "y"))));

  FormClient browser(site.port());
  EXPECT_EQ(sign_in(browser, g("孙七"), "wrong1").status, 422);
  // Taken after the failed attempt and before the successful one. Any later, it would be the
  // signed-in session, and the last check of this test would prove nothing.
  const std::string visitor_cookie = browser.cookie();
  const HttpReply signed_in = sign_in(browser, g("孙七"), "secret1");
  EXPECT_EQ(signed_in.status, 302);
  EXPECT_EQ(signed_in.header("Location"), "/my.php?item=threads");
  EXPECT_NE(browser.cookie(), visitor_cookie);  // a new session at sign-in

  const HttpReply mine = browser.get("/my.php?item=threads");
  ASSERT_EQ(mine.status, 200);
  EXPECT_NE(mine.body.find(g("孙七")), std::string::npos);
  // Matching the end of the link looks for the subject as link text, so the same word elsewhere in
  // the page does not count.
  EXPECT_NE(mine.body.find(">mine</a>"), std::string::npos);
  EXPECT_EQ(mine.body.find(">theirs</a>"), std::string::npos);
  // A signed-in account gets 404 for an item the page does not have, not a redirect to the
  // sign-in.
  EXPECT_EQ(browser.get("/my.php?item=favorites").status, 404);

  // The old visitor session opens nothing.
  const HttpReply old =
      send_raw(site.port(), get_request(site.host(), "/my.php?item=threads", visitor_cookie));
  EXPECT_EQ(old.status, 302);
}

TEST(SiteMemberPages, PasswordChangeNeedsTheOldPasswordAndTheFormToken) {
  SiteProcess site;
  site.add_user("ivan", "i@example.cn", "old-secret");
  // A second session (the program's synchronised login) that the change must end.
  const std::string other_session =
      session_cookie_of(send_raw(site.port(), jump_request(site.host(), "ivan", "old-secret")));
  // With an empty cookie the final check would get its 302 for lack of any session, whether or not
  // the change had ended this one.
  ASSERT_FALSE(other_session.empty());

  FormClient browser(site.port());
  sign_in(browser, "ivan", "old-secret");
  ASSERT_EQ(browser.get(kPasswordPage).status, 200);
  const Fields change = {
      {"oldpassword", "old-secret"}, {"newpassword", "new-secret"}, {"newpassword2", "new-secret"}};

  // The fields are the same ones that succeed further down, so the missing token is the only
  // reason for the 403.
  EXPECT_EQ(browser.post_without_token(kPasswordPage, change).status, 403);
  EXPECT_EQ(browser
                .post(kPasswordPage, {{"oldpassword", "guess-1"},
                                      {"newpassword", "new-secret"},
                                      {"newpassword2", "new-secret"}})
                .status,
            422);
  // The old password is right and both new ones agree, which leaves the length as the cause:
  // "short" has five characters.
  EXPECT_EQ(browser
                .post(kPasswordPage, {{"oldpassword", "old-secret"},
                                      {"newpassword", "short"},
                                      {"newpassword2", "short"}})
                .status,
            422);
  // Shows that none of the three refused posts changed the password. It has to come before the
  // successful change, after which the old password must fail.
  EXPECT_TRUE(signs_in(site, "ivan", "old-secret"));

  EXPECT_EQ(browser.post(kPasswordPage, change).status, 200);
  EXPECT_TRUE(signs_in(site, "ivan", "new-secret"));
  EXPECT_FALSE(signs_in(site, "ivan", "old-secret"));
  EXPECT_EQ(browser.get("/my.php?item=threads").status, 200);  // this session stays
  // The change ends the account's other sessions but keeps the one that made it, so a cookie held
  // elsewhere does not outlive the old password.
  EXPECT_EQ(
      send_raw(site.port(), get_request(site.host(), "/my.php?item=threads", other_session)).status,
      302);  // the other one ended
}

TEST(SiteMemberPages, SignOutEndsTheSession) {
  SiteProcess site;
  site.add_user("judy", "j@example.cn", "secret1");
  FormClient browser(site.port());
  sign_in(browser, "judy", "secret1");
  // Copied before signing out, because the reply may change the cookie the client holds.
  const std::string session = browser.cookie();
  ASSERT_EQ(browser.get("/my.php?item=threads").status, 200);

  // Refused without the form token, and the session must survive the refusal for the next post to
  // work.
  EXPECT_EQ(browser.post_without_token("/logging.php?action=logout", {}).status, 403);
  const HttpReply out = browser.post("/logging.php?action=logout", {});
  EXPECT_EQ(out.status, 302);
  EXPECT_EQ(out.header("Location"), "/");
  // Sends the saved cookie again. The redirect shows that the session ended on the site itself and
  // was not merely dropped by the browser.
  EXPECT_EQ(send_raw(site.port(), get_request(site.host(), "/my.php?item=threads", session)).status,
            302);
}

}  // namespace
}  // namespace vantorel::site_test
