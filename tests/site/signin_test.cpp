// The program's sign-in (/click_user.asp) against a real site process.
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/signin_xml.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

SigninXml sign_in(const SiteProcess& site, std::string_view user, std::string_view pass,
                  std::string_view softname = "Quenfold") {
  const HttpReply reply = send_raw(site.port(), signin_request(site.host(), user, pass, softname));
  EXPECT_EQ(reply.status, 200);
  return read_signin_xml(reply.body);
}

bool accepted(const SigninXml& xml) {
  return xml.well_formed && xml.has_declaration && xml.entries.size() == 11 &&
         xml.entries[10] == "ok";
}

bool rejected(const SigninXml& xml) { return xml.well_formed && !xml.has_declaration; }

// More than ten failures lock an account, so the eleventh wrong guess is the last one checked.
constexpr std::int64_t kMaxChecksInWindow = 11;

TEST(SiteSignin, AcceptedReplyCarriesElevenEntriesInGbk) {
  SiteProcess site;
  site.add_user("张三丰", "zsf@example.cn", "密码abc123");
  const HttpReply reply =
      send_raw(site.port(), signin_request(site.host(), g("张三丰"), g("密码abc123")));
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "text/xml; charset=GBK");
  EXPECT_EQ(reply.body.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u);
  // The name's GBK bytes are in the reply as they were registered.
  EXPECT_NE(reply.body.find(g("张三丰")), std::string::npos);

  const SigninXml xml = read_signin_xml(reply.body);
  ASSERT_TRUE(xml.well_formed);
  EXPECT_EQ(xml.root_child_nodes, 11);
  ASSERT_EQ(xml.entries.size(), 11u);
  for (const std::string& entry : xml.entries) EXPECT_FALSE(entry.empty());
  const std::string id = std::to_string(query_int(site.db_path(), "SELECT id FROM accounts"));
  EXPECT_EQ(xml.entries[0], id);
  EXPECT_EQ(xml.entries[1], "张三丰");
  EXPECT_EQ(xml.entries[2], "注册会员");
  EXPECT_TRUE(std::regex_match(xml.entries[3], std::regex(R"(\d{4}-\d\d-\d\d)")));
  EXPECT_TRUE(std::regex_match(xml.entries[4], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  EXPECT_EQ(xml.entries[5], "0");
  EXPECT_EQ(xml.entries[6], "0");
  EXPECT_EQ(xml.entries[7], "zsf@example.cn");
  EXPECT_EQ(xml.entries[8], "Quenfold");
  EXPECT_EQ(xml.entries[9], "http://" + site.host() + "/space.php?uid=" + id);
  EXPECT_EQ(xml.entries[10], "ok");
}

TEST(SiteSignin, NamesPasswordsAndSoftnamesRoundTrip) {
  struct Case {
    std::string name;  // UTF-8
    std::string password;
    std::string softname;
  };
  const Case cases[] = {
      {"Tom&Jerry", "p&ss=word+1", "Quenfold"},
      {"a+b c", "with blank 1", "Quenfold"},
      {"关键词挖掘", "百分号%25与加号+", "测试版"},
      {"x<y>\"z'", "<>\"'&;", "Quen&fold"},
  };
  SiteProcess site;
  for (const Case& c : cases) site.add_user(c.name, "u@example.cn", c.password);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SigninXml xml = sign_in(site, g(c.name), g(c.password), g(c.softname));
    ASSERT_TRUE(accepted(xml));
    EXPECT_EQ(xml.entries[1], c.name);
    EXPECT_EQ(xml.entries[8], c.softname);
  }
}

TEST(SiteSignin, RawGbkBytesInTheRequestLineAreAccepted) {
  SiteProcess site;
  site.add_user("王五", "ww@example.cn", "abc+123");
  // Unescaped, as a client that does not encode would send them: "+" is itself here.
  const std::string query = "user=" + g("王五") + "&pass=abc+123&softname=Quenfold";
  const HttpReply reply = send_raw(site.port(), signin_request_with_query(site.host(), query));
  const SigninXml xml = read_signin_xml(reply.body);
  ASSERT_TRUE(accepted(xml));
  EXPECT_EQ(xml.entries[1], "王五");
}

TEST(SiteSignin, NameMatchesIgnoringAsciiCaseAndReplyKeepsTheRegisteredName) {
  SiteProcess site;
  site.add_user("Alice", "a@example.cn", "secret1");
  const SigninXml xml = sign_in(site, "aLICE", "secret1");
  ASSERT_TRUE(accepted(xml));
  EXPECT_EQ(xml.entries[1], "Alice");
  EXPECT_TRUE(rejected(sign_in(site, "Alice", "SECRET1")));  // passwords keep their case
}

TEST(SiteSignin, AnythingElseIsAWellFormedDocumentWithoutDeclaration) {
  SiteProcess site;
  site.add_user("bob", "b@example.cn", "secret1");
  const std::string queries[] = {
      "user=nobody&pass=secret1&softname=Quenfold",  // unknown account
      "user=bob&pass=secret2&softname=Quenfold",     // wrong password
      "pass=secret1&softname=Quenfold",              // no user
      "user=bob&softname=Quenfold",                  // no pass
      "user=bob&pass=secret1",                       // no softname
      "user=&pass=&softname=Quenfold",               // empty values
      "user=bob&pass=secret1&softname=",             // empty softname
      "user=bob&pass=secret1&softname=%01",          // a softname the reply cannot carry
      "",                                            // nothing at all
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    const HttpReply reply = send_raw(site.port(), signin_request_with_query(site.host(), query));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<result>0</result>\n");
    EXPECT_TRUE(rejected(read_signin_xml(reply.body)));
  }
}

TEST(SiteSignin, MoreThanTenFailuresLockTheAccountUntilTheWindowPasses) {
  SiteProcess site;
  site.add_user("carol", "c@example.cn", "right-one");
  site.add_user("dave", "d@example.cn", "right-two");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(rejected(sign_in(site, "carol", "wrong")));
  // Ten failures are not more than ten.
  EXPECT_TRUE(accepted(sign_in(site, "carol", "right-one")));

  EXPECT_TRUE(rejected(sign_in(site, "carol", "wrong")));
  EXPECT_TRUE(rejected(sign_in(site, "carol", "right-one")));
  // Attempts while locked are not recorded, so they do not stretch the lock.
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM signin_failures"), 11);
  // Another account is not affected.
  EXPECT_TRUE(accepted(sign_in(site, "dave", "right-two")));

  // One failure leaves the ten-minute window: ten remain, the account opens again.
  exec_sql(site.db_path(),
           "UPDATE signin_failures SET failed_at = failed_at - 601 WHERE rowid = "
           "(SELECT MIN(rowid) FROM signin_failures)");
  EXPECT_TRUE(accepted(sign_in(site, "carol", "right-one")));
}

TEST(SiteSignin, ParallelGuessesGetNoMoreChecksThanTheLockOutAllows) {
  SiteProcess site;
  site.add_user("erin", "e@example.cn", "right-three");
  constexpr int kClients = 50;
  constexpr int kGuessesEach = 2;
  constexpr int kGuessWaitSeconds = 120;  // queued guesses wait for the hashes before them
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&site, i] {
      for (int g = 0; g < kGuessesEach; ++g) {
        const std::string guess = "guess-" + std::to_string(i * 10 + g);
        const HttpReply reply =
            send_raw(site.port(), signin_request(site.host(), "erin", guess), kGuessWaitSeconds);
        // 503: the hashing queue was full, and the guess went unchecked.
        if (reply.status != 503) {
          EXPECT_EQ(reply.status, 200);
          EXPECT_TRUE(rejected(read_signin_xml(reply.body)));
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  // Every checked wrong guess stays recorded; the eleventh locks the account.
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM signin_failures"), kMaxChecksInWindow);
  EXPECT_TRUE(rejected(sign_in(site, "erin", "right-three")));
}

}  // namespace
}  // namespace vantorel::site_test
