/*
 * Checks the address that signs the user in on the site. sync_login_address posts name and
 * password through the function it is given and, if the reply has the form of a ticket, puts that
 * in the address; otherwise it falls back to the address with name and password. The lambdas stand
 * in for the network.
 */
#include "account/core/sync_login.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(SyncLogin, AsksWithThePasswordInTheBodyAndOpensTheTicketsAddress) {
  std::vector<std::pair<std::string, std::string>> asked;
  const std::string address = sync_login_address(
      "site:81", gbk("张三"), "p&w +#", [&](const std::string& url, const std::string& body) {
        asked.emplace_back(url, body);
        return std::optional<std::string>("Ab-_" + std::string(60, '9'));
      });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "http://site:81/ticket.asp");
  // Escapes work on the GBK bytes, two per character here, and a blank becomes %20 rather than
  // "+".
  EXPECT_EQ(asked[0].second, "user=%D5%C5%C8%FD&pass=p%26w%20%2B%23");
  EXPECT_EQ(address, "http://site:81/jump.asp?ticket=Ab-_" + std::string(60, '9'));
}

TEST(SyncLogin, AnythingButATicketKeepsTheNameAndPasswordAddress) {
  const std::string older = "http://site/jump.asp?user=u&pass=p%3D";
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    bool ticket;
  };
  // A ticket has 22 to 128 characters, none needing an escape. Nothing is trimmed: one line end
  // after 64 good characters spoils it.
  const Case cases[] = {
      {"no reply", std::nullopt, false},
      {"empty", "", false},
      {"a page", "<html><body>welcome</body></html>", false},
      {"21 characters", std::string(21, 'x'), false},
      {"22 characters", std::string(22, 'x'), true},
      {"128 characters", std::string(128, 'x'), true},
      {"129 characters", std::string(129, 'x'), false},
      {"a line end", std::string(64, 'f') + "\n", false},
      {"a character to escape", std::string(30, 'f') + "&pass=x", false},
      {"a blank", std::string(30, 'f') + " ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = sync_login_address(
        "site", "u", "p=", [&](const std::string&, const std::string&) { return c.reply; });
    EXPECT_EQ(address, c.ticket ? "http://site/jump.asp?ticket=" + *c.reply : older);
  }
}

}  // namespace
}  // namespace vantorel
