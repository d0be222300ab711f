/*
 * Runs userlogin against a canned reply and checks the address it asks for, the outcome it returns
 * and what it leaves in the Session. reply_with builds an XML body in GBK, Site hands it out
 * through a SigninFetch callback and records the addresses, and userlogin ends in a SigninOutcome
 * or an exception. The caption test needs no fetch: it fills a Session by hand and compares the
 * finished line.
 */
#include "account/core/userlogin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "account/core/signin_reply.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Entry i holds 值 followed by i, so a test can tell by its text which entry landed where;
// reply_with(11) ends with 值10.
std::string reply_with(int children) {
  std::string body = "<?xml version=\"1.0\" encoding=\"GBK\"?><r>";
  for (int i = 0; i < children; ++i) body += "<e>" + gbk("值") + std::to_string(i) + "</e>";
  return body + "</r>";
}

// Answers every fetch with the same reply and records the addresses asked for.
struct Site {
  std::optional<std::string> reply;
  std::vector<std::string> asked;
  // The callback keeps a pointer to this Site, so the Site must outlive each use of it.
  SigninFetch fetch() {
    return [this](const std::string& url) {
      asked.push_back(url);
      return reply;
    };
  }
};

TEST(Userlogin, SendsTheAccountAndPasswordPercentEncoded) {
  struct Case {
    std::string user;
    std::string pass;
    const char* url;
  };
  // What gets percent-encoded is the GBK bytes: 张 is D5 C5 in GBK and goes out as %D5%C5. A space
  // becomes %20 and a plus sign %2B.
  const Case cases[] = {
      {"alice", "secret", "http://site:81/click_user.asp?user=alice&pass=secret&softname=Quenfold"},
      {"", "", "http://site:81/click_user.asp?user=&pass=&softname=Quenfold"},
      {"a&b=c#d", "p%q+r s",
       "http://site:81/click_user.asp?user=a%26b%3Dc%23d&pass=p%25q%2Br%20s&softname=Quenfold"},
      {gbk("张三"), gbk("密"),
       "http://site:81/click_user.asp?user=%D5%C5%C8%FD&pass=%C3%DC&softname=Quenfold"},
  };
  for (const Case& c : cases) {
    Site site;
    site.reply = reply_with(11);
    Session session;
    userlogin(session, "site:81", c.user, c.pass, site.fetch());
    EXPECT_EQ(site.asked, std::vector<std::string>{c.url});
  }
}

TEST(Userlogin, OutcomesAndWhatTheyLeaveInTheSession) {
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    std::int32_t loggedin_before;
    SigninOutcome outcome;
    std::int32_t loggedin_after;
    std::size_t entries;
  };
  // A profile has eleven entries, so the twelfth is dropped. A failure keeps loggedin as it was, 1
  // as well as 0, but the old profile is gone.
  const Case cases[] = {
      {"valid", reply_with(11), 0, SigninOutcome::signed_in, 1, 11},
      {"valid again", reply_with(12), 1, SigninOutcome::signed_in, 1, 11},
      {"network down", std::nullopt, 0, SigninOutcome::network_failed, 0, 0},
      {"network down when signed in", std::nullopt, 1, SigninOutcome::network_failed, 1, 0},
      {"empty body", std::string(), 0, SigninOutcome::rejected, 0, 0},
      {"no declaration", std::string("<r><e>1</e></r>"), 1, SigninOutcome::rejected, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    site.reply = c.reply;
    Session session;
    // Three leftovers show whether the old profile is cleared: appending eleven entries would give
    // 14.
    session.userinfo = {"left", "from", "before"};
    session.loggedin = c.loggedin_before;
    EXPECT_EQ(userlogin(session, "h", "u", "p", site.fetch()), c.outcome);
    EXPECT_EQ(session.loggedin, c.loggedin_after);
    EXPECT_EQ(session.userinfo.size(), c.entries);
  }
}

TEST(Userlogin, ProfileHoldsTheEntriesAsGbk) {
  Site site;
  site.reply = reply_with(11);
  Session session;
  ASSERT_EQ(userlogin(session, "h", "u", "p", site.fetch()), SigninOutcome::signed_in);
  EXPECT_EQ(session.userinfo.front(), gbk("值0"));
  EXPECT_EQ(session.userinfo.back(), gbk("值10"));
}

TEST(Userlogin, ReplyErrorsReachTheCallerWithTheEntriesReadSoFar) {
  Site site;
  site.reply = reply_with(7);
  Session session;
  EXPECT_THROW(userlogin(session, "h", "u", "p", site.fetch()), ReplyEntryMissing);
  EXPECT_EQ(session.userinfo.size(), 7u);
  EXPECT_EQ(session.loggedin, 0);

  // The br element is never closed, so this is no well-formed XML. The seven entries from the call
  // before must be gone too.
  site.reply = "<html><body>Login<br></body></html>";
  EXPECT_THROW(userlogin(session, "h", "u", "p", site.fetch()), ReplyNotWellFormed);
  EXPECT_TRUE(session.userinfo.empty());
  EXPECT_EQ(session.loggedin, 0);
}

TEST(SignedInCaption, JoinsTheProfileExactly) {
  Session session;
  // The caption uses entries 1, 6 and 7; the others hold their own index, so a wrong pick shows in
  // the text.
  session.userinfo = {"0", gbk("张三"), "2", "3", "4", "5", "120", "zs@example.cn", "8", "9", "10"};
  EXPECT_EQ(signed_in_caption(session),
            gbk("Vantorel 1.0 帐号:张三 积分：120 电子邮件：zs@example.cn"));
  session.userinfo[7].clear();
  EXPECT_EQ(signed_in_caption(session), gbk("Vantorel 1.0 帐号:张三 积分：120 电子邮件："));
  EXPECT_EQ(signed_in_caption(Session{}), gbk("Vantorel 1.0 帐号: 积分： 电子邮件："));
}

}  // namespace
}  // namespace vantorel
