// Registration through the browser form (/register.php), over plain HTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "site/support/form_client.h"
#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/signin_xml.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

// The form token is left out, so the same fields serve both post(), which adds it, and
// post_without_token(). Non-ASCII text must already be GBK, which is why callers pass names and
// passwords through g().
Fields registration(const std::string& name, const std::string& password,
                    const std::string& confirmation, const std::string& email) {
  return {
      {"username", name}, {"password", password}, {"password2", confirmation}, {"email", email}};
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string and no
// error, so a caller that checks for something absent must first show that the bytes were read.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int64_t account_count(const SiteProcess& site) {
  return query_int(site.db_path(), "SELECT COUNT(*) FROM accounts");
}

TEST(SiteRegister, FormPageIsGbkWithATokenAndRegistersAnAccountThatCanSignIn) {
  SiteProcess site;
  FormClient browser(site.port());
  const HttpReply form = browser.get("/register.php");
  ASSERT_EQ(form.status, 200);
  EXPECT_EQ(form.header("Content-Type"), "text/html; charset=GBK");
  EXPECT_NE(form.body.find("<meta charset=\"GBK\">"), std::string::npos);
  EXPECT_NE(form.body.find("accept-charset=\"GBK\""), std::string::npos);
  EXPECT_NE(form.body.find(g("注册帐号")), std::string::npos);
  // FormClient's pattern takes lowercase hex digits only, so this pins the token's alphabet as
  // well as its length; a page without a match would leave the token empty.
  EXPECT_EQ(browser.form_token().size(), 64u);
  EXPECT_FALSE(browser.cookie().empty());

  const HttpReply done = browser.post(
      "/register.php", registration(g("李四"), g("密码1234"), g("密码1234"), "ls@example.cn"));
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find(g("注册成功")), std::string::npos);

  // Sent without the browser's cookie, so the name and password alone have to open the account.
  // The entries are compared as UTF-8, hence the plain literals below.
  const SigninXml xml = read_signin_xml(
      send_raw(site.port(), signin_request(site.host(), g("李四"), g("密码1234"))).body);
  ASSERT_EQ(xml.entries.size(), 11u);
  EXPECT_EQ(xml.entries[1], "李四");
  EXPECT_EQ(xml.entries[7], "ls@example.cn");

  // Only an Argon2id hash is stored; the password's bytes are nowhere in the database files.
  EXPECT_EQ(
      query_bytes(site.db_path(), "SELECT password_hash FROM accounts").rfind("$argon2id$", 0), 0u);
  // SQLite's write-ahead log can hold committed rows that have not reached the main file yet, so
  // both files are searched.
  const std::string stored = read_file(site.db_path()) + read_file(site.db_path() + "-wal");
  ASSERT_NE(stored.find("ls@example.cn"), std::string::npos);  // the account is in these bytes
  EXPECT_EQ(stored.find(g("密码1234")), std::string::npos);
}

TEST(SiteRegister, RulesForNamePasswordAndEmail) {
  struct Case {
    const char* what;
    std::string name;  // UTF-8
    std::string password;
    std::string confirmation;
    std::string email;
    int status;
  };
  // The cases share one site and their order matters: "AB" is taken only because "ab" was
  // registered three rows earlier. Three rows expect 200, so the account count ends at 3.
  const Case cases[] = {
      {"one character", "a", "secret1", "secret1", "a@example.cn", 422},
      {"two characters", "ab", "secret1", "secret1", "a@example.cn", 200},
      {"fifteen Chinese characters", "一二三四五六七八九十一二三四五", "secret1", "secret1",
       "b@example.cn", 200},
      {"sixteen Chinese characters", "一二三四五六七八九十一二三四五六", "secret1", "secret1",
       "c@example.cn", 422},
      {"taken, other ASCII case", "AB", "secret1", "secret1", "d@example.cn", 422},
      {"control character", "tab\tname", "secret1", "secret1", "e@example.cn", 422},
      {"leading blank", " lead", "secret1", "secret1", "e@example.cn", 422},
      {"five-character password", "passfive", "12345", "12345", "f@example.cn", 422},
      {"six Chinese characters as password", "passsix", "一二三四五六", "一二三四五六",
       "f@example.cn", 200},
      {"confirmation differs", "confirm", "secret1", "secret2", "g@example.cn", 422},
      {"no @ in the e-mail", "mail1", "secret1", "secret1", "example.cn", 422},
      {"no dot in the domain", "mail2", "secret1", "secret1", "a@example", 422},
      {"blank in the e-mail", "mail3", "secret1", "secret1", "a b@example.cn", 422},
  };
  SiteProcess site;
  FormClient browser(site.port());
  browser.get("/register.php");
  std::int64_t expected_accounts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One GET before the loop is enough: post() adds the remembered token, and a form that comes
    // back with a 422 replaces it with the token it carries.
    const HttpReply reply = browser.post(
        "/register.php", registration(g(c.name), g(c.password), g(c.confirmation), c.email));
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 200) ++expected_accounts;
    if (c.status == 422) {
      // The form comes back with the reason and the name as typed (escaped).
      EXPECT_NE(reply.body.find("class=\"problem\""), std::string::npos);
      EXPECT_NE(reply.body.find("name=\"formhash\""), std::string::npos);
    }
    // Checked after each case, so a refused registration that still left a row fails under its own
    // trace.
    EXPECT_EQ(account_count(site), expected_accounts);
  }
}

TEST(SiteRegister, PostWithoutTheSessionFormTokenIsRefused) {
  SiteProcess site;
  FormClient browser(site.port());
  browser.get("/register.php");
  FormClient other(site.port());
  other.get("/register.php");
  const Fields fields = registration("mallory", "secret1", "secret1", "m@example.cn");

  // post() would add the client's own token, so the refusals go through post_without_token():
  // first no token, then another session's token, then the right token without its cookie.
  EXPECT_EQ(browser.post_without_token("/register.php", fields).status, 403);
  Fields foreign = fields;
  foreign.emplace_back("formhash", other.form_token());
  EXPECT_EQ(browser.post_without_token("/register.php", foreign).status, 403);
  // This client has fetched no page, so its cookie is empty and the request carries the token
  // alone.
  FormClient no_cookie(site.port());
  Fields with_token = fields;
  with_token.emplace_back("formhash", browser.form_token());
  EXPECT_EQ(no_cookie.post_without_token("/register.php", with_token).status, 403);
  EXPECT_EQ(account_count(site), 0);
}

}  // namespace
}  // namespace vantorel::site_test
