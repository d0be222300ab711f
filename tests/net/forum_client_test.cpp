#include "mining/run/forum_post.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/raw_server.h"
#include "support/refusing_port.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::http_response;
using testing::RawServer;
using testing::RawStep;
using testing::RefusingPort;

const ForumLimits kLimits{10s, 10s};

// The extra headers go in as raw text, so each one passed must end with its own CRLF.
RawStep ok(std::string_view extra_headers = {}) {
  return RawStep::reply(http_response("200 OK", "thanks", extra_headers));
}

// The whole request as the community site must receive it.
std::string expected_request(const std::string& path, const std::string& host,
                             const std::string& body, const std::string& cookie = {}) {
  std::string request = "POST " + path + " HTTP/1.0\r\n";
  request += "Connection: keep-alive\r\n";
  request += "Content-Type: application/x-www-form-urlencoded\r\n";
  // Counts the bytes of the body after encoding, so an escaped byte such as %B2 counts as three.
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "Host: " + host + "\r\n";
  request += "Accept: text/html, */*\r\n";
  request += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  // Without cookies the whole line is absent, not sent empty.
  if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
  request += "\r\n";
  request += body;
  return request;
}

// Spelled out in full instead of built by expected_request, so a mistake in that helper would show
// here. The length of 100 is that of the encoded body: the six GBK characters of the subject are
// 12 bytes and take 36 characters, and the message "a b\r\n" takes 9.
TEST(ForumClient, WritesTheWholeRequestByteForByte) {
  RawServer server({ok()});
  ForumClient client(kLimits);
  sendpost(client, server.host(), "bob", gbk("查询“工具”"), "a b\r\n");
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(server.requests(),
            std::vector<std::string>{
                "POST /send.php HTTP/1.0\r\n"
                "Connection: keep-alive\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: 100\r\n"
                "Host: 127.0.0.1:" +
                port +
                "\r\n"
                "Accept: text/html, */*\r\n"
                "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                "\r\n"
                "action=newthread&username=bob&subject=%B2%E9%D1%AF%A1%B0%B9%A4%BE%DF%A1%B1"
                "&message=a+b%0D%0A&fid=19&"});
}

// A space becomes +, ASCII letters and digits stay, and other bytes become % with two upper-case
// hex digits, even signs such as - . _ that many encoders leave alone. The encoder sees bytes, not
// characters: 丄 is 81 41 in GBK, so it becomes %81A, its second byte being the letter A. An empty
// value keeps its field name.
TEST(ForumClient, EncodesEveryFieldValueByteByByte) {
  const struct {
    const char* what;
    std::string username;
    std::string subject;
    std::string message;
    std::string body;
  } cases[] = {
      {"a keyword with & = + % ,", "bob", "a&b=c+d%e,f", "m",
       "action=newthread&username=bob&subject=a%26b%3Dc%2Bd%25e%2Cf&message=m&fid=19&"},
      {"empty account name", "", "s", "m",
       "action=newthread&username=&subject=s&message=m&fid=19&"},
      {"GBK second byte that is a letter", gbk("丄"), gbk("丄工具"), "m",
       "action=newthread&username=%81A&subject=%81A%B9%A4%BE%DF&message=m&fid=19&"},
      {"line breaks of the message", "u", "s", "n\r\n\r\nh\r\n1,k,0\r\n",
       "action=newthread&username=u&subject=s&message=n%0D%0A%0D%0Ah%0D%0A1%2Ck%2C0%0D%0A&fid=19&"},
      {"other signs", "u", "[x] -.:_~*", "",
       "action=newthread&username=u&subject=%5Bx%5D+%2D%2E%3A%5F%7E%2A&message=&fid=19&"},
  };
  for (const auto& c : cases) {
    RawServer server({ok()});
    ForumClient client(kLimits);
    sendpost(client, server.host(), c.username, c.subject, c.message);
    EXPECT_EQ(server.requests(),
              std::vector<std::string>{expected_request("/send.php", server.host(), c.body)})
        << c.what;
  }
}

// The first reply sets sid and theme, so the second post carries both. The second reply replaces
// sid and deletes theme with Max-Age=0, which leaves sid=def alone for the third.
TEST(ForumClient, LaterPostsCarryTheCookiesThatEarlierRepliesSet) {
  RawServer server({ok("Set-Cookie: sid=abc; Path=/\r\nSet-Cookie: theme=blue\r\n"),
                    ok("Set-Cookie: sid=def\r\nSet-Cookie: theme=; Max-Age=0\r\n"), ok()});
  const std::string body = "action=newthread&username=u&subject=s&message=m&fid=19&";
  const std::string host = server.host();
  {
    ForumClient client(kLimits);
    for (int post = 0; post < 3; ++post) sendpost(client, host, "u", "s", "m");
  }
  ForumClient later(kLimits);  // another client starts with no cookies
  // The three scripted replies are used up by now, so the new client's post needs one more.
  server.add_step(ok());
  sendpost(later, host, "u", "s", "m");

  EXPECT_EQ(server.requests(), (std::vector<std::string>{
                                   expected_request("/send.php", host, body),
                                   expected_request("/send.php", host, body, "sid=abc; theme=blue"),
                                   expected_request("/send.php", host, body, "sid=def"),
                                   expected_request("/send.php", host, body),
                               }));
}

// A Location header decides, not the status: it is followed even on a 200 or 304, and a 302
// without it ends the post. Each hop is again a POST with the same body, also after a 303, where
// browsers switch to GET.
TEST(ForumClient, RedirectsRepeatTheSamePostUpTo15Requests) {
  struct Case {
    const char* what;
    std::vector<RawStep> replies;
    std::vector<std::string> paths;  // of the requests made, in order
  };
  std::vector<RawStep> chain;
  std::vector<std::string> chain_paths = {"/send.php"};
  for (int i = 1; i <= 20; ++i) {
    const std::string next = "/r" + std::to_string(i);
    chain.push_back(RawStep::reply(http_response("302 Found", "", "Location: " + next + "\r\n")));
    // The limit of 15 counts the first request, so the expected paths are /send.php and /r1 to
    // /r14. The server has 20 redirects ready, which shows that the client is the one that stops.
    if (chain_paths.size() < 15) chain_paths.push_back(next);
  }
  const std::vector<Case> cases = {
      {"a chain of 20", chain, chain_paths},
      {"303 is posted again, not fetched",
       {RawStep::reply(http_response("303 See Other", "", "Location: /seen?x=1\r\n")), ok()},
       {"/send.php", "/seen?x=1"}},
      {"Location on a 200",
       {RawStep::reply(http_response("200 OK", "", "Location: /moved\r\n")), ok()},
       {"/send.php", "/moved"}},
      {"304 without Location",
       {RawStep::reply(http_response("304 Not Modified", ""))},
       {"/send.php"}},
      {"304 with Location",
       {RawStep::reply(http_response("304 Not Modified", "", "Location: /m\r\n")), ok()},
       {"/send.php", "/m"}},
      {"302 without Location", {RawStep::reply(http_response("302 Found", ""))}, {"/send.php"}},
  };
  const std::string body = "action=newthread&username=u&subject=s&message=m&fid=19&";
  for (const Case& c : cases) {
    RawServer server(c.replies);
    ForumClient client(kLimits);
    sendpost(client, server.host(), "u", "s", "m");
    std::vector<std::string> expected;
    for (const std::string& path : c.paths) {
      expected.push_back(expected_request(path, server.host(), body));
    }
    EXPECT_EQ(server.requests(), expected) << c.what;
  }
}

TEST(ForumClient, RedirectToAnotherHostNamesItsPortAndCarriesCookiesSetOnTheWay) {
  // Created without steps because its own redirect must name its port, which is known only once
  // the server exists.
  RawServer other;
  const std::string other_host = "localhost:" + std::to_string(other.port());
  other.add_step(RawStep::reply(http_response("307 Temporary Redirect", "",
                                              "Location: http://" + other_host + "/there\r\n")));
  other.add_step(ok());
  // The post goes through four requests: /send.php sets the cookie, /next leads to the other
  // server under the same host name but another port, and /same-host leads to that very server
  // under the name localhost. Only the last hop changes the host name, so only there is the cookie
  // missing.
  RawServer server(
      {RawStep::reply(http_response("302 Found", "", "Set-Cookie: step=1\r\nLocation: /next\r\n")),
       RawStep::reply(http_response("307 Temporary Redirect", "",
                                    "Location: " + other.url("/same-host") + "\r\n"))});
  ForumClient client(kLimits);
  sendpost(client, server.host(), "u", "s", "m");
  const std::string body = "action=newthread&username=u&subject=s&message=m&fid=19&";
  EXPECT_EQ(server.requests(), (std::vector<std::string>{
                                   expected_request("/send.php", server.host(), body),
                                   expected_request("/next", server.host(), body, "step=1"),
                               }));
  // Cookies belong to a host whatever its port; another host name does not get them.
  EXPECT_EQ(other.requests(), (std::vector<std::string>{
                                  expected_request("/same-host", other.host(), body, "step=1"),
                                  expected_request("/there", other_host, body),
                              }));
}

TEST(ForumClient, FailuresEndThePostQuietlyAndTheClientPostsAgainAfterwards) {
  // Short, because the silent server never answers and its case ends only when a limit runs out.
  const ForumLimits short_limits{2s, 500ms};
  const std::string body = "action=newthread&username=u&subject=s&message=m&fid=19&";
  const struct {
    const char* what;
    RawStep step;
  } cases[] = {
      {"500 reply", RawStep::reply(http_response("500 Internal Server Error", "oops"))},
      {"connection reset", RawStep::reset()},
      {"silent server", RawStep::silent()},
      {"reply cut short", RawStep::reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")},
  };
  for (const auto& c : cases) {
    RawServer failing({c.step});
    ForumClient client(short_limits);
    sendpost(client, failing.host(), "u", "s", "m");
    // Exactly one request: a lost reply does not tell whether the thread was created, so repeating
    // the post could create it twice.
    EXPECT_EQ(failing.requests(),
              std::vector<std::string>{expected_request("/send.php", failing.host(), body)})
        << c.what << ": one request, no retry";

    RawServer next({ok()});
    // Uses the same client on purpose: an error or a broken connection left over from the failed
    // post would spoil this one.
    sendpost(client, next.host(), "u", "s", "m");
    EXPECT_EQ(next.requests(),
              std::vector<std::string>{expected_request("/send.php", next.host(), body)})
        << c.what;
  }

  // Here the connection itself fails and no server records anything, so the proof is that the same
  // client's next post arrives.
  RefusingPort refusing;
  ForumClient client(short_limits);
  sendpost(client, refusing.host(), "u", "s", "m");
  RawServer next({ok()});
  sendpost(client, next.host(), "u", "s", "m");
  EXPECT_EQ(next.requests().size(), 1u) << "after a refused connection";
}

TEST(ForumClient, EachPostOpensItsOwnConnectionAndClosesIt) {
  // The site keeps the connection open, as keep-alive invites it to.
  RawServer server({RawStep::reply_and_hold("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), ok()});
  ForumClient client(kLimits);
  sendpost(client, server.host(), "u", "s", "m");
  // The server holds its end open, so the close has to come from the client. Checking before the
  // second post shows that the first one closes its connection by itself, not because another post
  // begins.
  EXPECT_TRUE(server.wait_until_all_closed(10s)) << "the client closed its connection";
  sendpost(client, server.host(), "u", "s", "m");
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace vantorel
