// Clients that are slow, send too much, hold connections or sign in all at once: the site
// bounds what it reads and holds, and its pages keep answering new clients.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/signin_xml.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

std::string request_with_headers(std::size_t lines, std::size_t value_bytes) {
  std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (std::size_t i = 1; i < lines; ++i) {
    request += "X-Filler-" + std::to_string(i) + ": " + std::string(value_bytes, 'v') + "\r\n";
  }
  return request + "\r\n";
}

TEST(SiteLimits, HeaderBlocksOfMoreThanAHundredLinesOr8KiBGet431) {
  SiteProcess site;
  struct Case {
    const char* name;
    std::size_t lines;  // Host included
    std::size_t value_bytes;
    int status;
  };
  // Each filler line takes its value and about 16 bytes more.
  const Case cases[] = {
      {"100 lines", 100, 8, 200},
      {"101 lines", 101, 8, 431},
      {"100 lines just under 8 KiB", 100, 67, 200},
      {"just under 8 KiB in long lines", 9, 1000, 200},
      {"just over 8 KiB", 10, 1000, 431},
      {"far beyond, in long lines", 60, 1500, 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send_raw(site.port(), request_with_headers(c.lines, c.value_bytes)).status, c.status);
  }
}

TEST(SiteLimits, AMillionHeaderLinesAreCutOffAndTheSiteAnswersOn) {
  SiteProcess site;
  RawConnection flood(site.port());
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X-Flood: " + std::to_string(i) + "\r\n";
  bool cut_off = !flood.try_send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  for (int sent = 0; !cut_off && sent < 1'000'000; sent += 1000) cut_off = !flood.try_send(lines);
  EXPECT_TRUE(cut_off) << "the site read a million header lines";
  EXPECT_EQ(read_reply(flood).status, 431);
  EXPECT_EQ(send_raw(site.port(), get_request(site.host(), "/")).status, 200);
}

TEST(SiteLimits, PagesAnswerWhileManyClientsSendTheirHeadersSlowly) {
  SiteProcess site;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawConnection>(site.port()));
    slow.back()->send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(send_raw(site.port(), get_request(site.host(), "/")).status, 200);
    for (auto& connection : slow) connection->send_all("z");
  }
  // A slow client that finishes its request is answered too.
  slow.front()->send_all("\r\n\r\n");
  EXPECT_EQ(read_reply(*slow.front()).status, 200);
}

std::string keep_alive_get(const SiteProcess& site) {
  return "GET / HTTP/1.1\r\nHost: " + site.host() + "\r\n\r\n";
}

// The site closes connections in its own time: waits a while for the end.
bool closed_soon(RawConnection& connection, std::chrono::seconds wait = std::chrono::seconds(3)) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (connection.peek() == RawConnection::Peek::kClosed) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int still_open(const std::vector<std::unique_ptr<RawConnection>>& connections) {
  int open = 0;
  for (const auto& connection : connections)
    open += connection->peek() == RawConnection::Peek::kNothing ? 1 : 0;
  return open;
}

TEST(SiteLimits, HeldConnectionsDoNotShutOutANewClient) {
  // 200 at most, and room is made while fewer than 6 are free.
  SiteProcess site({}, {"--max-connections", "200"});
  std::vector<std::unique_ptr<RawConnection>> sending;
  std::vector<std::unique_ptr<RawConnection>> idle;
  const auto hold_sending = [&] {
    sending.push_back(std::make_unique<RawConnection>(site.port()));
    sending.back()->send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  };
  for (int i = 0; i < 120; ++i) hold_sending();
  for (int i = 0; i < 150; ++i) {
    idle.push_back(std::make_unique<RawConnection>(site.port()));
    idle.back()->send_all(keep_alive_get(site));
    ASSERT_EQ(read_reply(*idle.back()).status, 200) << i;
  }
  // The connections idle longest made room; those still sending were left alone.
  EXPECT_EQ(send_raw(site.port(), get_request(site.host(), "/")).status, 200);
  EXPECT_TRUE(closed_soon(*idle.front()));
  EXPECT_EQ(still_open(sending), 120);
  EXPECT_EQ(idle.back()->peek(), RawConnection::Peek::kNothing);
  EXPECT_LE(still_open(idle), 200 - 6 - 120);

  // With none idle left, the ones sending longest make room.
  for (int i = 0; i < 150; ++i) hold_sending();
  EXPECT_EQ(send_raw(site.port(), get_request(site.host(), "/")).status, 200);
  EXPECT_TRUE(closed_soon(*sending.front()));
  EXPECT_EQ(still_open(idle), 0);
  EXPECT_EQ(sending.back()->peek(), RawConnection::Peek::kNothing);
  EXPECT_LE(still_open(sending), 200 - 6);
}

// Idle for 5 s: closed. Without that an idle connection would be held for ever.
TEST(SiteLimits, AnIdleConnectionIsClosedAfterAFewSeconds) {
  SiteProcess site;
  RawConnection connection(site.port());
  connection.send_all(keep_alive_get(site));
  ASSERT_EQ(read_reply(connection).status, 200);
  EXPECT_TRUE(closed_soon(connection, std::chrono::seconds(9)));
}

TEST(SiteLimits, BodiesBeyondWhatTheSiteHoldsAtOnceGet503) {
  SiteProcess site;
  site.add_user("kate", "k@example.cn", "secret1");
  const std::string body =
      post_body(share_fields("kate", "held", std::string(64 * 1024 - 10, '\xb0')));
  const std::string request = send_post_request(body);
  const std::string head = request.substr(0, request.find("\r\n\r\n") + 4);
  // Ninety bodies of about 197 KB, each one byte short: more than the 16 MiB that all bodies
  // being read may take together.
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 90; ++i) {
    held.push_back(std::make_unique<RawConnection>(site.port()));
    held.back()->try_send(std::string_view(request).substr(0, request.size() - 1));
  }
  RawConnection turned_away(site.port());
  turned_away.send_all(head);
  const HttpReply busy = read_reply(turned_away);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.header("Retry-After"), "5");
  EXPECT_EQ(send_raw(site.port(), get_request(site.host(), "/")).status, 200);

  // The first body finished is handled; once the others are gone their room comes back.
  held.front()->send_all(request.substr(request.size() - 1));
  EXPECT_EQ(read_reply(*held.front()).status, 200);
  held.clear();
  int status = 503;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (status == 503 && std::chrono::steady_clock::now() < deadline) {
    status = send_raw(site.port(), request).status;
  }
  EXPECT_EQ(status, 429) << "read and handled: the account has just posted";
}

// Off loopback one address holds 64 connections at most. The site listens on every address
// here, and the test reaches it through loopback.
TEST(SiteLimits, OneAddressHoldsAtMost64ConnectionsOffLoopback) {
  SiteProcess site({}, {"--listen", "0.0.0.0:0"});
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<RawConnection>(site.port()));
    held.back()->send_all(keep_alive_get(site));
    ASSERT_EQ(read_reply(*held.back()).status, 200) << i;
  }
  RawConnection one_more(site.port());
  EXPECT_TRUE(closed_soon(one_more));
  held.pop_back();
  HttpReply reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (reply.status == 0 && std::chrono::steady_clock::now() < deadline) {
    try {
      reply = send_raw(site.port(), get_request(site.host(), "/"));
    } catch (const std::exception&) {
    }
  }
  EXPECT_EQ(reply.status, 200);
}

// Queued sign-ins wait for the hashes before them, which takes long on a busy machine.
constexpr int kSigninWaitSeconds = 120;

TEST(SiteLimits, SigninsBeyondTheHashingCapacityWaitOrGet503WhilePagesAnswer) {
  SiteProcess site;
  site.add_user("frank", "f@example.cn", "right-four");
  // Far more than the hashing threads and their queue (at most 36) take, so some are turned
  // away even when the machine is slow to start the clients.
  constexpr int kClients = 80;
  std::vector<int> statuses(kClients);
  std::vector<char> accepted(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      const HttpReply reply = send_raw(
          site.port(), signin_request(site.host(), "frank", "right-four"), kSigninWaitSeconds);
      statuses[i] = reply.status;
      const SigninXml xml = read_signin_xml(reply.body);
      accepted[i] = xml.has_declaration && xml.entries.size() == 11;
    });
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(send_raw(site.port(), get_request(site.host(), "/")).status, 200);
  }
  for (std::thread& client : clients) client.join();
  int busy = 0;
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(statuses[i] == 503 || (statuses[i] == 200 && accepted[i])) << statuses[i];
    busy += statuses[i] == 503;
  }
  // They all arrive within a hash's time: some wait and are signed in, the rest are turned away.
  EXPECT_GT(busy, 0);
  EXPECT_LT(busy, kClients);
}

}  // namespace
}  // namespace vantorel::site_test
