// The synchronised login (/jump.asp): a session cookie for a valid account, none otherwise.
#include <gtest/gtest.h>

#include <regex>

#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

// The ampersand in the name is tested twice: it must survive the query of the jump request, and it
// must come back as an entity in the page.
TEST(SiteJump, ValidAccountGetsASessionCookieAndGoesHome) {
  SiteProcess site;
  site.add_user("赵六&co", "z@example.cn", "secret1");
  const HttpReply reply = send_raw(site.port(), jump_request(site.host(), g("赵六&co"), "secret1"));
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(reply.header("Location"), "/");
  const auto cookies = reply.headers_named("Set-Cookie");
  ASSERT_EQ(cookies.size(), 1u);
  std::smatch match;
  // The pattern must match the whole header, so an added or missing attribute fails. The token is
  // 64 lowercase hex digits, enough for 32 bytes.
  ASSERT_TRUE(
      std::regex_match(cookies[0], match,
                       std::regex(R"(vt_session=([0-9a-f]{64}); Path=/; HttpOnly; SameSite=Lax)")));
  const std::string token = match[1];

  // The cookie opens the account's pages.
  const HttpReply mine = send_raw(
      site.port(), get_request(site.host(), "/my.php?item=threads", "vt_session=" + token));
  EXPECT_EQ(mine.status, 200);
  EXPECT_NE(mine.body.find(g("赵六&amp;co")), std::string::npos);

  // The database keeps only a digest of the token.
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM sessions WHERE account_id IS NOT NULL"),
            1);
  // The token is known to be hex digits by now, so it can be put between the quotes as it is. The
  // count before this one shows that the session row exists, so the zero here means its digest
  // differs from the token.
  EXPECT_EQ(query_int(site.db_path(),
                      "SELECT COUNT(*) FROM sessions WHERE token_digest = '" + token + "'"),
            0);

  // A second jump gives another token.
  const HttpReply again = send_raw(site.port(), jump_request(site.host(), g("赵六&co"), "secret1"));
  EXPECT_NE(again.header("Set-Cookie").value_or(""), cookies[0]);
}

// A wrong password, an unknown name, a missing password and an empty query all get the same
// answer, so the reply does not tell which part was wrong.
TEST(SiteJump, FailedCheckGoesHomeWithoutCookie) {
  SiteProcess site;
  site.add_user("eve", "e@example.cn", "secret1");
  const std::string requests[] = {
      jump_request(site.host(), "eve", "wrong1"),
      jump_request(site.host(), "nobody", "secret1"),
      get_request(site.host(), "/jump.asp?user=eve"),
      get_request(site.host(), "/jump.asp"),
  };
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    const HttpReply reply = send_raw(site.port(), request);
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.header("Location"), "/");
    EXPECT_TRUE(reply.headers_named("Set-Cookie").empty());
  }
  // Failed jumps must not leave a row either, not even one for a visitor without an account.
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM sessions"), 0);
}

}  // namespace
}  // namespace vantorel::site_test
