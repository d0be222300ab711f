// One-time tickets for the synchronised login: /ticket.asp issues them for a name and password
// that the sign-in accepts, /jump.asp?ticket= redeems each once; and the ticket book alone, on
// a clock the test moves.
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <set>

#include "site/signin_tickets.h"
#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

const std::regex kTicketShape("[0-9a-f]{64}");

std::string issue(const SiteProcess& site, std::string_view user, std::string_view pass) {
  const HttpReply reply = send_raw(site.port(), ticket_request(site.host(), user, pass));
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(std::regex_match(reply.body, kTicketShape)) << reply.body;
  return reply.body;
}

// The session cookie that the jump sets, or the empty text; the jump always goes home.
std::string jump_with(const SiteProcess& site, std::string_view ticket) {
  const HttpReply reply = send_raw(site.port(), ticket_jump_request(site.host(), ticket));
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(reply.header("Location"), "/");
  const auto cookies = reply.headers_named("Set-Cookie");
  if (cookies.empty()) return {};
  return cookies[0].substr(0, cookies[0].find(';'));
}

// The account name that the session's own-threads page shows, GBK.
std::string signed_in_name(const SiteProcess& site, const std::string& cookie) {
  const HttpReply mine =
      send_raw(site.port(), get_request(site.host(), "/my.php?item=threads", cookie));
  EXPECT_EQ(mine.status, 200);
  return mine.body;
}

TEST(SiteTicket, ATicketSignsItsOwnAccountInOnce) {
  SiteProcess site;
  site.add_user("赵六", "z@example.cn", "secret1");
  site.add_user("mallory", "m@example.cn", "secret2");
  const std::string zhao = issue(site, g("赵六"), "secret1");
  const std::string mallory = issue(site, "mallory", "secret2");
  EXPECT_NE(zhao, mallory);

  // Redeemed in the other order: each ticket opens its own account, not the latest.
  const std::string mallory_cookie = jump_with(site, mallory);
  const std::string zhao_cookie = jump_with(site, zhao);
  ASSERT_TRUE(std::regex_match(zhao_cookie, std::regex("vt_session=[0-9a-f]{64}")));
  ASSERT_FALSE(mallory_cookie.empty());
  EXPECT_NE(signed_in_name(site, zhao_cookie).find(g("赵六")), std::string::npos);
  EXPECT_EQ(signed_in_name(site, zhao_cookie).find("mallory"), std::string::npos);
  EXPECT_NE(signed_in_name(site, mallory_cookie).find("mallory"), std::string::npos);

  // Used: refused like a wrong password.
  EXPECT_EQ(jump_with(site, zhao), "");
  EXPECT_EQ(jump_with(site, mallory), "");
}

TEST(SiteTicket, OnlyTheAccountsOwnPasswordGetsATicket) {
  SiteProcess site;
  site.add_user("alice", "a@example.cn", "alice-pw");
  site.add_user("bob", "b@example.cn", "bob-pw");
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {ticket_request(site.host(), "alice", "bob-pw"), 403},  // another account's password
      {ticket_request(site.host(), "alice", "wrong1"), 403},
      {ticket_request(site.host(), "nobody", "alice-pw"), 403},
      {ticket_request(site.host(), "alice", ""), 403},
      {ticket_request(site.host(), "", "alice-pw"), 403},
      // Not by GET, where the password would stand in the address.
      {get_request(site.host(), "/ticket.asp?user=alice&pass=alice-pw"), 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const HttpReply reply = send_raw(site.port(), c.request);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_FALSE(std::regex_search(reply.body, std::regex("[0-9a-f]{64}")));
  }
}

TEST(SiteTicket, TheSignInLockOutHoldsForTickets) {
  SiteProcess site;
  site.add_user("carol", "c@example.cn", "right-one");
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(send_raw(site.port(), ticket_request(site.host(), "carol", "wrong")).status, 403);
  }
  EXPECT_EQ(send_raw(site.port(), ticket_request(site.host(), "carol", "right-one")).status, 403);
}

TEST(SiteTicket, UnknownAndMalformedTicketsAreRefused) {
  SiteProcess site;
  site.add_user("dave", "d@example.cn", "secret3");
  const std::string ticket = issue(site, "dave", "secret3");
  std::string upper = ticket;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string cases[] = {
      "", "0", ticket.substr(1), ticket + "0", upper, std::string(64, '0'), "%" + ticket.substr(2),
  };
  for (const std::string& bad : cases) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(jump_with(site, bad), "");
  }
  // A ticket names its account alone: the name and password of another do not join in.
  EXPECT_EQ(send_raw(site.port(), ticket_jump_request(site.host(), "0&user=dave&pass=secret3"))
                .headers_named("Set-Cookie")
                .size(),
            0u);
  // None of those used it up.
  EXPECT_FALSE(jump_with(site, ticket).empty());
}

TEST(SiteTicket, TheLogShowsNeitherTicketsNorPasswords) {
  SiteProcess site;
  site.add_user("erin", "e@example.cn", "pw-in-the-clear");
  const std::string ticket = issue(site, "erin", "pw-in-the-clear");
  EXPECT_FALSE(jump_with(site, ticket).empty());
  EXPECT_EQ(jump_with(site, ticket), "");
  send_raw(site.port(), ticket_request(site.host(), "erin", "another-guess"));
  send_raw(site.port(), jump_request(site.host(), "erin", "pw-in-the-clear"));

  const std::string log = site.log();
  // The requests were logged, each without its secret.
  EXPECT_NE(log.find("POST /ticket.asp 200"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /ticket.asp 403"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /jump.asp?- 302"), std::string::npos) << log;
  for (const std::string& secret : {ticket, std::string("pw-in-the-clear"),
                                    std::string("another-guess"), ticket.substr(0, 16)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace vantorel::site_test

namespace vantorel::site {
namespace {

using std::chrono::seconds;
using std::chrono::steady_clock;

struct TestClock {
  steady_clock::time_point now{};
  SigninTickets::Clock clock() {
    return [this] { return now; };
  }
};

TEST(SigninTickets, RedeemedOnceWithinTheLifetime) {
  TestClock time;
  SigninTickets tickets(seconds(60), time.clock());
  const std::optional<std::string> first = tickets.issue(7);
  const std::optional<std::string> second = tickets.issue(7);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(is_ticket_text(*first));
  EXPECT_NE(*first, *second);

  time.now += seconds(59);
  EXPECT_EQ(tickets.redeem(*second), 7);
  EXPECT_EQ(tickets.redeem(*second), std::nullopt);
  // At the end of its minute a ticket is gone, and so used up.
  time.now += seconds(1);
  EXPECT_EQ(tickets.redeem(*first), std::nullopt);
  time.now = {};
  EXPECT_EQ(tickets.redeem(*first), std::nullopt);
}

TEST(SigninTickets, ManyTicketsAreAllDifferent) {
  SigninTickets tickets;
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(tickets.issue(i).value());
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(SigninTickets, AFullBookRefusesUntilTicketsExpire) {
  TestClock time;
  SigninTickets tickets(seconds(60), time.clock(), 2);
  const auto a = tickets.issue(1);
  time.now += seconds(30);
  const auto b = tickets.issue(2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(tickets.issue(3), std::nullopt);
  // The first one's minute ends: its place is free again, the second one still counts.
  time.now += seconds(30);
  const auto c = tickets.issue(3);
  ASSERT_TRUE(c);
  EXPECT_EQ(tickets.issue(4), std::nullopt);
  EXPECT_EQ(tickets.redeem(*b), 2);
  EXPECT_EQ(tickets.redeem(*c), 3);
}

}  // namespace
}  // namespace vantorel::site
