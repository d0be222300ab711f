#include "net/signin_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "account/core/community_site.h"
#include "account/core/signin_reply.h"
#include "support/raw_server.h"
#include "support/refusing_port.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::http_response;
using testing::parse_request;
using testing::RawRequest;
using testing::RawServer;
using testing::RawStep;

// Used where the exchange should end by itself. The table with silent servers passes one second
// for both limits instead, because some of its cases end only when a limit runs out.
constexpr SigninLimits kQuick{2000ms, 2000ms};

// The request line and header lines, in the order they must arrive.
std::string expected_request(const std::string& target, const std::string& host) {
  // The target goes in as given, so it must already be percent-encoded. Callers compare the whole
  // string, so an added, missing or reordered header fails the test.
  return "GET " + target +
         " HTTP/1.1\r\n"
         "Content-Type: text/html\r\n"
         "Host: " +
         host +
         "\r\n"
         "Accept: text/html, */*\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
         "\r\n";
}

// The account is encoded byte by byte from its GBK form: the first two characters become D5 C5 and
// C8 FD, then & becomes %26, the space %20 and # %23. Left bare, the & would split the query and
// the # would start a fragment.
TEST(SigninGet, SendsExactlyTheFourHeaderLinesInOrder) {
  RawServer server({RawStep::reply(http_response("200 OK", "<reply/>"))});
  const std::string url = community::signin_address(server.host(), gbk("张三&co #1"), "p=w+d%");
  EXPECT_EQ(signin_get(url, kQuick), "<reply/>");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            expected_request("/click_user.asp?user=%D5%C5%C8%FD%26co%20%231&pass=p%3Dw%2Bd%25"
                             "&softname=Quenfold",
                             server.host()));
}

// Both keys must stay in the query with nothing after the equals sign. Only the target matters
// here, so the request is parsed instead of compared whole.
TEST(SigninGet, EmptyAccountAndPasswordAreEmptyValues) {
  RawServer server({RawStep::reply(http_response("200 OK", "x"))});
  signin_get(community::signin_address(server.host(), "", ""), kQuick);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(parse_request(server.requests()[0]).target,
            "/click_user.asp?user=&pass=&softname=Quenfold");
}

// An empty body and no body are different results: 204 gives an empty string, while 404 gives
// nullopt although a body came with it. The 302 has no Location to follow, and the 100 is an
// interim status with no final one in the script.
TEST(SigninGet, OnlyA2xxFinalStatusGivesTheBody) {
  struct Case {
    const char* status;
    const char* body;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"200 OK", "<ok/>", "<ok/>"},
      {"203 Non-Authoritative Information", "<ok/>", "<ok/>"},
      {"204 No Content", "", ""},
      {"404 Not Found", "<missing/>", std::nullopt},
      {"500 Internal Server Error", "<broken/>", std::nullopt},
      {"302 Found", "no location", std::nullopt},
      {"100 Continue", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    RawServer server({RawStep::reply(http_response(c.status, c.body))});
    EXPECT_EQ(signin_get(server.url("/click_user.asp"), kQuick), c.result);
  }
}

TEST(SigninGet, FollowsRedirectsWithTheHostLineOfEachHop) {
  // Built before the first server, whose second step needs this one's address. The chain covers a
  // relative Location on the same host and then an absolute one that changes the host and port.
  RawServer target({RawStep::reply(http_response("200 OK", "<final/>"))});
  RawServer first(
      {RawStep::reply(http_response("302 Found", "", "Location: /second\r\n")),
       RawStep::reply(http_response("301 Moved Permanently", "",
                                    "Location: " + target.url("/third?x=1") + "\r\n"))});
  EXPECT_EQ(signin_get(first.url("/first"), kQuick), "<final/>");
  ASSERT_EQ(first.requests().size(), 2u);
  EXPECT_EQ(first.requests()[0], expected_request("/first", first.host()));
  EXPECT_EQ(first.requests()[1], expected_request("/second", first.host()));
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_EQ(target.requests()[0], expected_request("/third?x=1", target.host()));
}

// With 15 redirects the server sees 15 redirected requests plus the one answered by 200, 16 in
// all. With 16 redirects it also sees 16, but the last answer is another 302, so the closing 200
// step stays unused.
TEST(SigninGet, FifteenRedirectsAreFollowedASixteenthIsNot) {
  for (const int redirects : {15, 16}) {
    SCOPED_TRACE(redirects);
    std::vector<RawStep> steps;
    for (int i = 0; i < redirects; ++i) {
      steps.push_back(RawStep::reply(
          http_response("302 Found", "", "Location: /hop" + std::to_string(i + 1) + "\r\n")));
    }
    steps.push_back(RawStep::reply(http_response("200 OK", "<end/>")));
    RawServer server(steps);
    const std::optional<std::string> body = signin_get(server.url("/hop0"), kQuick);
    // Comparing with the constant ties it to the literal 15 above, so changing the constant alone
    // makes this test fail.
    if (redirects == kMaxSigninRedirects) {
      EXPECT_EQ(body, "<end/>");
      EXPECT_EQ(server.requests().size(), 16u);
    } else {
      EXPECT_EQ(body, std::nullopt);
      EXPECT_EQ(server.requests().size(), 16u);  // the sixteenth redirect is not followed
    }
  }
}

TEST(SigninGet, ConnectionFailuresAndSilenceGiveNothing) {
  struct Case {
    const char* name;
    RawStep step;
  };
  const Case cases[] = {
      {"reset", RawStep::reset()},
      {"silence", RawStep::silent()},
      {"headers but no end",
       RawStep::reply_and_hold("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n")},
      {"garbage", RawStep::reply("not http at all\r\n\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server({c.step});
    EXPECT_EQ(signin_get(server.url("/click_user.asp"), SigninLimits{1000ms, 1000ms}),
              std::nullopt);
  }
  // Nobody listens: the server is gone before the request.
  std::string closed;
  {
    // The inner scope destroys the server before the call, while the address, declared outside it,
    // lives on.
    RawServer gone;
    closed = gone.url("/click_user.asp");
  }
  EXPECT_EQ(signin_get(closed, kQuick), std::nullopt);
  EXPECT_EQ(signin_get("https://127.0.0.1:1/click_user.asp", kQuick), std::nullopt);
}

// Whether the site was reached at all: only a refused or missing connection says it was not.
TEST(SigninGet, SaysWhetherAConnectionWasOpened) {
  struct Case {
    const char* name;
    std::optional<RawStep> step;  // nothing: a port bound that does not listen
    bool reached;
  };
  const Case cases[] = {
      {"refused", std::nullopt, false},
      {"reset", RawStep::reset(), true},
      {"silence", RawStep::silent(), true},
      {"404", RawStep::reply(http_response("404 Not Found", "<missing/>")), true},
      {"200", RawStep::reply(http_response("200 OK", "<ok/>")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RefusingPort refusing;
    std::optional<RawServer> server;
    if (c.step) server.emplace(std::vector<RawStep>{*c.step});
    const std::string url =
        server ? server->url("/click_user.asp") : refusing.url() + "click_user.asp";
    bool reached = !c.reached;
    signin_get(url, SigninLimits{1000ms, 1000ms}, &reached);
    EXPECT_EQ(reached, c.reached);
  }
}

TEST(SigninGet, ABodyOverTheReplyLimitIsCutJustPastIt) {
  const std::string big(kMaxReplyBytes + 4096, 'a');
  RawServer server({RawStep::reply(http_response("200 OK", big))});
  const std::optional<std::string> body = signin_get(server.url("/click_user.asp"), kQuick);
  ASSERT_TRUE(body);
  // The one extra byte lets a caller tell a reply that is too long from one that fills the limit
  // exactly.
  EXPECT_EQ(body->size(), kMaxReplyBytes + 1);
}

TEST(SigninGet, IgnoresProxiesFromTheEnvironment) {
  RawServer server({RawStep::reply(http_response("200 OK", "direct"))});
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  // The call must run while both variables are set, since a client that honoured them would go to
  // port 1 and miss the scripted server. They are removed before the check so that later tests do
  // not inherit them.
  const std::optional<std::string> body = signin_get(server.url("/click_user.asp"), kQuick);
  ::unsetenv("http_proxy");
  ::unsetenv("ALL_PROXY");
  EXPECT_EQ(body, "direct");
}

}  // namespace
}  // namespace vantorel
