#include "net/get_pool.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <zlib.h>

#include "support/http_server.h"
#include "support/raw_server.h"
#include "support/refusing_port.h"
#include "support/scoped_env.h"
#include "support/test_certificates.h"
#include "support/waiting.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::http_response;
using testing::kWait;
using testing::parse_request;
using testing::RawRequest;
using testing::RawServer;
using testing::RawStep;
using testing::RefusingPort;
using testing::wait_until;

// 16 x 1,048,576 = 16,777,216 bytes, the largest body the default limits are expected to let
// through; one byte more has to fail.
constexpr std::size_t kCap = 16u << 20;

// What a caller keeps beside a ticket: the tests tag their requests as the crawl does.
struct Tagged {
  std::string url;
  // Key of by_tag() and the one thing kept of a failed request, so it has to be unique within a
  // test.
  std::string tagstr;
  // Generation and serial play no part in the transfer; they come back with the reply to prove
  // that it was paired with the right request.
  std::uint32_t generation = 0;
  std::int32_t serial = 0;
};

struct Delivered {
  Tagged request;
  std::string body;
  std::string final_url;
};

// Collects what the network thread hands over: pages, and the tags of failed requests.
class Collector {
 public:
  // Moves the page out of a good result and keeps just the tag of a bad one. Both outcomes wake
  // the waiters, though wait_for() counts deliveries alone.
  void take(Tagged request, Fetched fetched) {
    std::lock_guard lock(mutex_);
    if (fetched.ok) {
      delivered_.push_back(
          {std::move(request), std::move(fetched.body), std::move(fetched.final_url)});
    } else {
      failed_.push_back(request.tagstr);
    }
    changed_.notify_all();
  }

  std::vector<std::string> failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
  }

  // Counts deliveries since the collector was made, so pages that came before the call count too.
  // Failures never satisfy it: a test that expects one has to wait for an idle pool or poll
  // failed(). Returns false once kWait has passed.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return delivered_.size() >= count; });
  }

  // Returns a copy made under the lock, so the test can read it while the pool's thread goes on
  // adding.
  std::vector<Delivered> delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
  }

  // By tag; a tag delivered twice is reported as a failure.
  std::map<std::string, Delivered> by_tag() const {
    std::map<std::string, Delivered> tagged;
    for (Delivered& d : delivered()) {
      // Copied, not referenced: the next line moves d away and the failure message still needs the
      // tag.
      const std::string tag = d.request.tagstr;
      EXPECT_TRUE(tagged.emplace(tag, std::move(d)).second) << "delivered twice: " << tag;
    }
    return tagged;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivered> delivered_;
  std::vector<std::string> failed_;
};

// A pool whose tickets stand for tagged requests.
class TaggedPool {
 public:
  using Receive = std::function<void(Tagged, Fetched)>;
  // Keeps a reference to the collector, which therefore has to be declared before the pool and
  // outlive it.
  explicit TaggedPool(Collector& collector, GetLimits limits = {})
      : TaggedPool(
            [&collector](Tagged t, Fetched f) { collector.take(std::move(t), std::move(f)); },
            limits) {}
  explicit TaggedPool(Receive receive, GetLimits limits = {})
      : receive_(std::move(receive)),
        pool_(
            [this](Fetched fetched) {
              Tagged request;
              {
                // The lock covers the lookup alone. It is released before receive_ runs, so a slow
                // receiver does not block gotourl() and one that calls it does not deadlock. The
                // request is copied and its entry stays, so a ticket reported twice would still
                // find its request and show up as a duplicate.
                std::lock_guard lock(mutex_);
                request = sent_.at(fetched.ticket);
              }
              receive_(std::move(request), std::move(fetched));
            },
            limits) {}

  bool gotourl(Tagged request, RequestKind kind = RequestKind::page) {
    std::uint64_t ticket = 0;
    {
      std::lock_guard lock(mutex_);
      ticket = next_++;
      sent_[ticket] = request;
    }
    return pool_.gotourl(ticket, request.url, kind);
  }
  GetPool& pool() { return pool_; }
  const GetPool& pool() const { return pool_; }
  std::size_t in_flight() const { return pool_.in_flight(); }

 private:
  Receive receive_;
  std::mutex mutex_;
  std::map<std::uint64_t, Tagged> sent_;
  std::uint64_t next_ = 1;
  GetPool pool_;  // last: its thread ends before the rest goes
};

// Waits until every request started has ended, delivered or not.
bool wait_idle(const TaggedPool& pool) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (pool.in_flight() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Byte-for-byte equality that reports sizes and the first difference instead of printing
// whole (possibly binary, possibly huge) bodies.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The four-iterator form stops at the end of the shorter string, so \"abc\" against \"abcd\"
  // gives 3 as the first difference and reads past neither.
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected; first difference at byte " << (diff.first - actual.begin());
}

// A body of `size` bytes that runs through every byte value.
std::string pattern_body(std::size_t size) {
  std::string body(size, '\0');
  // Since 7 is odd, i * 7 takes all 256 values modulo 256. The i / 251 term keeps blocks of 256
  // from repeating: byte 0 is 0, but byte 256 is (1792 + 1) % 256 = 1, so data that slipped by a
  // block does not compare equal.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return body;
}

using HttpServer = testing::LocalHttpServer;

// The same three characters take six bytes here and nine in kUtf8Page, so a conversion in either
// direction would change the body and its length.
const std::string kGbkPage =
    "<html><head><meta charset=\"gb2312\"></head><body>"
    "\xB9\xD8\xBC\xFC\xB4\xCA"  // 关键词
    "</body></html>";
const std::string kUtf8Page =
    "<html><head><meta charset=\"utf-8\"></head><body>"
    "\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D"  // 关键词
    "</body></html>";
// The explicit length is needed because the first byte is NUL: built from the bare literal, the
// string would be empty.
const std::string kBinaryBody("\0\r\n\xFF\x80 tail", 10);

class GetPoolTest : public ::testing::Test {
 protected:
  GetPoolTest()
      : server_([this](httplib::Server& s) {
          s.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kGbkPage, "text/html; charset=gb2312");
          });
          s.Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kUtf8Page, "text/html; charset=utf-8");
          });
          s.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kBinaryBody, "application/octet-stream");
          });
          s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status page " + std::string(req.matches[1]), "text/html");
          });
          s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/html");
          });
          s.Get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            if (left == 0) {
              res.set_content("arrived", "text/html");
              return;
            }
            res.status = 302;
            res.set_header("Location", "/redirect/" + std::to_string(left - 1));
          });
          s.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", req.get_param_value("l"));
          });
          s.Get(R"(/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(pattern_body(std::stoul(req.matches[1])), "application/octet-stream");
          });
          s.Get(R"(/page/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.matches[1] == "3") row3_gate_.wait();
            res.set_content("page " + std::string(req.matches[1]), "text/html");
          });
        }) {}

  // Nothing may still be waiting when the server stops.
  ~GetPoolTest() override { row3_gate_.open(); }

  // Declared before server_ so that it is destroyed after it: the /page handler waits on this gate
  // for as long as the server runs.
  Gate row3_gate_;
  HttpServer server_;
  Collector collector_;
};

TEST_F(GetPoolTest, DeliversTheBodyUnchangedWithItsRequest) {
  const struct {
    const char* path;
    std::string body;
  } cases[] = {
      {"/gbk", kGbkPage},  // no conversion: that is not the pool's job
      {"/utf8", kUtf8Page},
      {"/binary", kBinaryBody},
  };
  TaggedPool pool(collector_);
  std::int32_t serial = 100;
  // The serials are 101, 102 and 103; the check below counts through them again from 100 in the
  // same order.
  for (const auto& c : cases) pool.gotourl({server_.url(c.path), c.path, 7, ++serial});
  ASSERT_TRUE(collector_.wait_for(std::size(cases)));
  // Three deliveries are already in, but a surplus one could still follow. Waiting for the pool to
  // go idle lets by_tag() see it.
  ASSERT_TRUE(wait_idle(pool));

  const auto delivered = collector_.by_tag();
  ASSERT_EQ(delivered.size(), std::size(cases));
  serial = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Delivered& d = delivered.at(c.path);
    EXPECT_EQ(d.request.url, server_.url(c.path));
    EXPECT_EQ(d.request.generation, 7u);
    EXPECT_EQ(d.request.serial, ++serial);
    EXPECT_TRUE(same_bytes(d.body, c.body));
  }
}

// An error answer is a failed request whatever body it carries; its status goes with it, so
// the crawl can tell a keyword's failure (4xx) from a service in trouble (5xx, 429).
TEST_F(GetPoolTest, AnErrorAnswerIsAFailureThatCarriesItsStatus) {
  std::vector<long> statuses;
  std::mutex mutex;
  // The vector and the mutex are declared before the pool because its thread uses them through
  // this lambda.
  TaggedPool pool([&](Tagged, Fetched f) {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.body.empty());
    statuses.push_back(f.status);
  });
  for (const char* path : {"/status/404", "/status/429", "/status/500", "/status/503"}) {
    pool.gotourl({server_.url(path), path, 7, 1});
    // One request at a time, so the statuses are recorded in the order of the list and can be
    // compared as a sequence.
    ASSERT_TRUE(wait_idle(pool));
  }
  EXPECT_EQ(statuses, (std::vector<long>{404, 429, 500, 503}));
}

TEST_F(GetPoolTest, FollowsFiveRedirectsAndTakesBodiesUpToTheCap) {
  const std::string arrived = "arrived";
  const std::string cap_body = pattern_body(kCap);
  const struct {
    std::string path;
    const std::string* body;  // nullptr: nothing is delivered
  } cases[] = {
      {"/redirect/5", &arrived},
      {"/redirect/6", nullptr},
      {"/size/" + std::to_string(kCap), &cap_body},
      {"/size/" + std::to_string(kCap + 1), nullptr},
  };

  TaggedPool pool(collector_);  // default limits
  for (const auto& c : cases) pool.gotourl({server_.url(c.path), c.path, 1, 0});
  ASSERT_TRUE(wait_idle(pool));

  const auto delivered = collector_.by_tag();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto found = delivered.find(c.path);
    if (!c.body) {
      EXPECT_EQ(found, delivered.end());
    } else if (found == delivered.end()) {
      ADD_FAILURE() << "not delivered";
    } else {
      EXPECT_TRUE(same_bytes(found->second.body, *c.body));
    }
  }
}

TEST_F(GetPoolTest, ReportsAnEmptyOrFailedTransferAsAFailure) {
  // The last case promises 100 bytes and sends the 6 of \"<html>\", so the status is 200 and only
  // the missing bytes show that the transfer failed.
  const struct {
    const char* name;
    RawStep step;
  } raw_cases[] = {
      {"reset", RawStep::reset()},
      {"no reply", RawStep::reply("")},
      {"cut short", RawStep::reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<html>")},
  };
  // Held by pointer so that a server stays where it is when the vector grows, and declared before
  // the pool so that the servers outlive it.
  std::vector<std::unique_ptr<RawServer>> raw_servers;
  RefusingPort refusing;

  TaggedPool pool(collector_);
  // This server answers 200 with no content, and that still counts as a failed request.
  pool.gotourl({server_.url("/empty"), "empty body", 1, 0});
  pool.gotourl({refusing.url(), "refused", 1, 0});
  for (const auto& c : raw_cases) {
    raw_servers.push_back(std::make_unique<RawServer>(std::vector{c.step}));
    pool.gotourl({raw_servers.back()->url(), c.name, 1, 0});
  }
  ASSERT_TRUE(wait_idle(pool));

  for (const Delivered& d : collector_.delivered())
    ADD_FAILURE() << "delivered: " << d.request.tagstr;
  std::vector<std::string> failed = collector_.failed();
  // The transfers run side by side and end in no fixed order, so the tags are sorted before they
  // are compared.
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed,
            (std::vector<std::string>{"cut short", "empty body", "no reply", "refused", "reset"}));
  // Each raw server did get the request, so each failure came after it as intended.
  for (const auto& server : raw_servers) EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(GetPoolTest, EndsATransferThatStallsBelowTheLowSpeedFloor) {
  // A few bytes of the promised body, then silence until the server stops.
  RawServer dripping(
      {RawStep::reply_and_hold("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<html>")});
  GetLimits limits;
  // One second keeps the test short. A limit of 30 s, as in the shutdown test below, would outlast
  // kWait and wait_idle() would fail.
  limits.low_speed_seconds = 1;
  TaggedPool pool(collector_, limits);
  pool.gotourl({dripping.url(), "drip", 1, 0});

  // The server would hold on for ever: only the low-speed limit can end this in time.
  ASSERT_TRUE(wait_idle(pool));
  EXPECT_TRUE(collector_.delivered().empty());
  EXPECT_EQ(collector_.failed(), std::vector<std::string>{"drip"});
  // The server does not hang up by itself here, so a closed connection shows that the pool dropped
  // it.
  EXPECT_TRUE(dripping.wait_until_all_closed(kWait));
}

TEST_F(GetPoolTest, SendsAPlainHttp11GetWithTheSearchHeaders) {
  RawServer raw({RawStep::reply(http_response("200 OK", "hello"))});
  TaggedPool pool(collector_);
  pool.gotourl({raw.url("/s?wd=%B9%D8&pn=10"), "0", 2, 5});
  ASSERT_TRUE(collector_.wait_for(1));

  const auto requests = raw.requests();
  ASSERT_EQ(requests.size(), 1u);
  const RawRequest request = parse_request(requests[0]);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/s?wd=%B9%D8&pn=10");
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(raw.port()));
  const std::string home = "http://127.0.0.1:" + std::to_string(raw.port()) + "/";
  const struct {
    const char* name;
    std::string value;
  } headers[] = {
      {"User-Agent", kSearchUserAgent},
      {"Accept", kPageAccept},
      {"Accept-Language", "zh-CN,zh;q=0.9"},
      {"Referer", home},  // the first page asked of the host comes from its home page
      {"Upgrade-Insecure-Requests", "1"},
  };
  for (const auto& h : headers) {
    EXPECT_EQ(request.header_count(h.name), 1u) << h.name;
    EXPECT_EQ(request.header(h.name), h.value) << h.name;
  }
  // A current browser's, with no trace of the old one's.
  EXPECT_NE(request.header("User-Agent")->find("Chrome/"), std::string::npos);
  EXPECT_EQ(request.header("User-Agent")->find("MSIE"), std::string::npos);
  // What curl decodes is offered: gzip at least.
  ASSERT_TRUE(request.header("Accept-Encoding"));
  EXPECT_NE(request.header("Accept-Encoding")->find("gzip"), std::string::npos);
  EXPECT_TRUE(request.body.empty());

  const Delivered d = collector_.delivered().at(0);
  EXPECT_EQ(d.body, "hello");
  EXPECT_EQ(d.request.tagstr, "0");
  EXPECT_EQ(d.request.generation, 2u);
  EXPECT_EQ(d.request.serial, 5);
}

TEST_F(GetPoolTest, RepliesComingBackOutOfOrderKeepTheirOwnRequests) {
  TaggedPool pool(collector_);
  pool.gotourl({server_.url("/page/3"), "3", 4, 30});
  pool.gotourl({server_.url("/page/4"), "4", 4, 40});

  // Row 3's reply is held back until row 4's page has been delivered.
  ASSERT_TRUE(collector_.wait_for(1));
  row3_gate_.open();
  ASSERT_TRUE(collector_.wait_for(2));

  // Taken as a list, not by tag, because the order of delivery is what is tested: page 4 was asked
  // for second and has to come first.
  const auto delivered = collector_.delivered();
  const struct {
    const char* tag;
    std::int32_t serial;
    const char* body;
  } expected[] = {{"4", 40, "page 4"}, {"3", 30, "page 3"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(delivered[i].request.tagstr, expected[i].tag);
    EXPECT_EQ(delivered[i].request.serial, expected[i].serial);
    EXPECT_EQ(delivered[i].request.generation, 4u);
    EXPECT_EQ(delivered[i].body, expected[i].body);
  }
}

TEST_F(GetPoolTest, AReceiverThatThrowsDoesNotStopLaterDeliveries) {
  std::atomic<bool> thrown = false;
  TaggedPool pool([&](Tagged request, Fetched fetched) {
    // The first call throws before it reaches the collector, so page 1 leaves no trace there.
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("receiver failed");
    }
    collector_.take(std::move(request), std::move(fetched));
  });
  pool.gotourl({server_.url("/page/1"), "1", 1, 1});
  // Makes sure that page 1 is the one that meets the throw. It also shows that a request whose
  // receiver threw no longer counts as in flight.
  ASSERT_TRUE(wait_idle(pool));
  pool.gotourl({server_.url("/page/2"), "2", 1, 2});
  ASSERT_TRUE(collector_.wait_for(1));
  EXPECT_TRUE(thrown);
  EXPECT_EQ(collector_.delivered().at(0).body, "page 2");
}

TEST(GetPoolShutdown, DestroyingThePoolAbandonsARequestInFlight) {
  RawServer silent({}, RawStep::silent());
  Collector collector;
  // On the heap so that the test can destroy the pool at a chosen moment and time it.
  auto pool = std::make_unique<TaggedPool>(collector);
  pool->gotourl({silent.url(), "0", 1, 1});
  // Once the server has the request, the transfer is under way; without this wait the pool might
  // be destroyed before it had even connected.
  ASSERT_TRUE(silent.wait_for_requests(1, kWait));
  EXPECT_EQ(pool->in_flight(), 1u);

  // The transfer itself could last until the 30 s low-speed limit; the pool must not wait.
  const auto start = std::chrono::steady_clock::now();
  pool.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // An abandoned request is reported neither as delivered nor as failed: the receiver is not
  // called for it.
  EXPECT_TRUE(collector.delivered().empty());
  EXPECT_TRUE(collector.failed().empty());
  // The abandoned connection is closed, not leaked.
  EXPECT_TRUE(silent.wait_until_all_closed(kWait));
}

TEST_F(GetPoolTest, CarriesTheFinalAddressAfterRedirects) {
  TaggedPool pool(collector_);
  pool.gotourl({server_.url("/redirect/2"), "hops", 1, 0});
  pool.gotourl({server_.url("/gbk"), "direct", 1, 0});
  // Both pages have to be in, or at() below would throw for the missing tag.
  ASSERT_TRUE(collector_.wait_for(2));
  const auto tagged = collector_.by_tag();
  EXPECT_EQ(tagged.at("hops").final_url, server_.url("/redirect/0"));
  EXPECT_EQ(tagged.at("direct").final_url, server_.url("/gbk"));
}

// A redirect goes on only to the request's own host and port; anywhere else of this machine
// (another port, another name for it, another loopback address) is a failed request that
// sends nothing there.
TEST_F(GetPoolTest, ARedirectElsewhereOnThisMachineIsAFailureThatReachesNothing) {
  RawServer other({}, RawStep::reply(http_response("200 OK", "other service")));
  const std::string port = std::to_string(server_.port());
  const struct {
    const char* tag;
    std::string location;
  } cases[] = {
      {"other port", other.url("/login")},
      {"localhost", "http://localhost:" + std::to_string(other.port()) + "/login"},
      {"other loopback", "http://127.0.0.2:" + port + "/gbk"},
      {"credentials", "http://user:pass@127.0.0.1:" + port + "/gbk"},
      {"file", "file:///etc/passwd"},
  };
  TaggedPool pool(collector_);
  for (const auto& c : cases) {
    pool.gotourl(
        {server_.url("/to?l=" + httplib::detail::encode_query_param(c.location)), c.tag, 1, 0});
  }
  pool.gotourl({server_.url("/to?l=%2Fgbk"), "same host", 1, 0});
  ASSERT_TRUE(wait_idle(pool));

  const auto delivered = collector_.by_tag();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered.at("same host").final_url, server_.url("/gbk"));
  std::vector<std::string> failed = collector_.failed();
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{"credentials", "file", "localhost", "other loopback",
                                              "other port"}));
  EXPECT_TRUE(other.requests().empty());
}

// Run by its owner, the pool moves only inside run_until, and delivers there, on the owner's
// thread.
TEST_F(GetPoolTest, RunByItsOwnerItDeliversOnTheOwnersThreadInsideRunUntil) {
  std::vector<std::thread::id> threads;
  std::vector<std::string> bodies;
  GetPool pool(
      [&](Fetched f) {
        threads.push_back(std::this_thread::get_id());
        bodies.push_back(std::move(f.body));
      },
      {}, {}, PoolThread::caller);
  ASSERT_TRUE(pool.gotourl(1, server_.url("/page/1")));
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(bodies.empty());  // nothing moves until the owner lets it
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (bodies.empty() && std::chrono::steady_clock::now() < deadline) {
    pool.run_until(std::chrono::steady_clock::now() + 20ms);
  }
  EXPECT_EQ(bodies, std::vector<std::string>{"page 1"});
  EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(pool.in_flight(), 0u);
}

// A server that sends the head and `body` of a longer reply, then holds the connection.
std::unique_ptr<RawServer> holding_server(const std::string& body) {
  // The head promises 100 bytes, so with a shorter body the transfer stays unfinished and keeps
  // its place and its bytes in the pool.
  return std::make_unique<RawServer>(std::vector{
      RawStep::reply_and_hold("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + body)});
}

TEST(GetPoolLimits, TakesNoMoreRequestsThanItsLimit) {
  GetLimits limits;
  limits.max_in_flight = 3;
  Collector collector;
  TaggedPool pool(collector, limits);
  std::vector<std::unique_ptr<RawServer>> servers;
  for (int i = 0; i < 3; ++i) {
    servers.push_back(holding_server("x"));
    EXPECT_TRUE(pool.gotourl({servers.back()->url(), std::to_string(i), 1, 0}));
  }
  EXPECT_FALSE(pool.pool().has_room());
  // The three held transfers fill the pool. The fourth request is refused by the return value at
  // once, not queued, and the count stays at 3.
  EXPECT_FALSE(pool.gotourl({servers.back()->url(), "over", 1, 0}));
  EXPECT_EQ(pool.in_flight(), 3u);
}

// A declared length is counted whole from the first byte, so the third of these 100-byte
// bodies would take the pool past its 250 bytes.
TEST(GetPoolLimits, EndsATransferThatWouldHoldMoreBodyBytesThanAllowed) {
  GetLimits limits;
  limits.max_bytes_in_flight = 250;
  Collector collector;
  TaggedPool pool(collector, limits);
  auto first = holding_server("123456");
  auto second = holding_server("abcdef");
  auto third = holding_server("uvwxyz");
  pool.gotourl({first->url(), "first", 1, 0});
  pool.gotourl({second->url(), "second", 1, 0});
  ASSERT_TRUE(wait_until([&] { return pool.pool().bytes_in_flight() >= 200; }));
  EXPECT_TRUE(pool.pool().has_room());
  pool.gotourl({third->url(), "third", 1, 0});
  ASSERT_TRUE(wait_until([&] { return !collector.failed().empty(); }));
  EXPECT_EQ(collector.failed(), std::vector<std::string>{"third"});
  EXPECT_LE(pool.pool().bytes_in_flight(), 250u);
}

// A delivered body keeps its place and its bytes until the receiver lets go of it: bodies
// waiting to be read count against the limits as much as bodies in transfer.
TEST(GetPoolLimits, ADeliveredBodyCountsUntilItsHoldIsReleased) {
  const std::string page(1000, 'p');
  RawServer server({}, RawStep::reply(http_response("200 OK", page)));
  GetLimits limits;
  limits.max_bytes_in_flight = 1500;
  std::mutex mutex;
  std::vector<Fetched> kept;
  std::vector<std::string> failed;
  TaggedPool pool(
      [&](Tagged request, Fetched fetched) {
        std::lock_guard lock(mutex);
        if (fetched.ok) {
          kept.push_back(std::move(fetched));
        } else {
          failed.push_back(request.tagstr);
        }
      },
      limits);
  auto delivered = [&] {
    std::lock_guard lock(mutex);
    return kept.size() + failed.size();
  };

  pool.gotourl({server.url(), "held", 1, 0});
  ASSERT_TRUE(wait_until([&] { return delivered() == 1; }));
  EXPECT_EQ(pool.in_flight(), 1u);
  EXPECT_EQ(pool.pool().bytes_in_flight(), page.size());
  // A second body of the same size would hold 2000 bytes: refused while the first is held.
  pool.gotourl({server.url(), "over", 1, 0});
  ASSERT_TRUE(wait_until([&] { return delivered() == 2; }));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(failed, std::vector<std::string>{"over"});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].body, page);
    kept[0].hold.release();
  }
  EXPECT_EQ(pool.in_flight(), 0u);
  EXPECT_EQ(pool.pool().bytes_in_flight(), 0u);
  pool.gotourl({server.url(), "after", 1, 0});
  ASSERT_TRUE(wait_until([&] { return delivered() == 3; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(failed.size(), 1u);
}

TEST(GetPoolLimits, TakesAnUndeclaredBodyInManyPiecesUpToItsCapAndNotAByteMore) {
  GetLimits limits;
  // Equal to 100 pieces of 1,000 bytes. With no length declared, the cap can be applied only by
  // counting the bytes as they arrive.
  limits.max_body = 100000;
  // Bodies without a length, ended by the close, in pieces of 1,000 bytes.
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::string piece = "0123456789" + std::string(990, 'a');
  RawServer at_cap({RawStep::streamed(head, {piece, 0ms, 100, {}, false})});
  // The same 100 pieces and then one more byte, 100,001 in all.
  RawServer over_cap({RawStep::streamed(head, {piece, 0ms, 100, "!", false})});
  Collector collector;
  TaggedPool pool(collector, limits);
  pool.gotourl({at_cap.url(), "at cap", 1, 0});
  pool.gotourl({over_cap.url(), "over cap", 1, 0});
  ASSERT_TRUE(wait_until([&] { return pool.in_flight() == 0; }));

  const auto delivered = collector.delivered();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].request.tagstr, "at cap");
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += piece;
  // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 100,000 bytes.
  EXPECT_TRUE(delivered[0].body == expected);
  EXPECT_EQ(collector.failed(), std::vector<std::string>{"over cap"});
  EXPECT_EQ(pool.pool().bytes_in_flight(), 0u);
}

// A server that notes when each request for "/n/<number>" arrives.
class ArrivalServer {
 public:
  struct Arrival {
    int number = 0;
    std::chrono::steady_clock::time_point at;
  };
  ArrivalServer()
      : server_([this](httplib::Server& s) {
          s.Get(R"(/n/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard lock(mutex_);
              arrivals_.push_back({std::stoi(req.matches[1]), std::chrono::steady_clock::now()});
            }
            res.set_content("n " + std::string(req.matches[1]), "text/html");
          });
        }) {}
  std::string url(int number) const { return server_.url("/n/" + std::to_string(number)); }
  std::vector<Arrival> arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Arrival> arrivals_;
  HttpServer server_;
};

// The pool starts a host's requests exactly a gap apart; the server sees each a little after its
// start, by an amount that varies from one request to the next, so what it sees is allowed to
// come up to this much sooner.
constexpr auto kPaceSlack = 50ms;

class GetPoolPaceOnEitherThread : public ::testing::TestWithParam<PoolThread> {};

// Requests to one host made at once wait for the gap in turn: none fails, they start in the
// order they were made, and the server never sees two closer than the gap.
TEST_P(GetPoolPaceOnEitherThread, RequestsToOneHostStartAGapApartInTheirOrder) {
  ArrivalServer server;
  GetLimits limits;
  limits.host_gap = 200ms;
  std::mutex mutex;
  std::vector<std::string> bodies;
  int failures = 0;
  GetPool pool(
      [&](Fetched f) {
        std::lock_guard lock(mutex);
        if (f.ok) {
          bodies.push_back(std::move(f.body));
        } else {
          ++failures;
        }
      },
      limits, {}, GetParam());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.gotourl(i, server.url(i)));
  auto done = [&] {
    std::lock_guard lock(mutex);
    return bodies.size() + failures == 4;
  };
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (GetParam() == PoolThread::caller) {
      pool.run_until(std::chrono::steady_clock::now() + 20ms);
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  ASSERT_TRUE(done());
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(bodies, (std::vector<std::string>{"n 0", "n 1", "n 2", "n 3"}));

  const auto arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 4u);
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    EXPECT_EQ(arrivals[i].number, static_cast<int>(i));
    if (i == 0) continue;
    EXPECT_GE(arrivals[i].at - arrivals[i - 1].at, limits.host_gap - kPaceSlack)
        << "request " << i << " came "
        << std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[i].at -
                                                                 arrivals[i - 1].at)
               .count()
        << " ms after the one before";
  }
  EXPECT_EQ(pool.in_flight(), 0u);
}

INSTANTIATE_TEST_SUITE_P(OwnAndCaller, GetPoolPaceOnEitherThread,
                         ::testing::Values(PoolThread::own, PoolThread::caller),
                         [](const ::testing::TestParamInfo<PoolThread>& info) {
                           return info.param == PoolThread::own ? "OwnThread" : "CallersThread";
                         });

// One host's line never holds up another: the second host's request starts while the first
// host's later requests still wait for their gaps, however many there are.
TEST(GetPoolPace, AHostsWaitingRequestsDoNotHoldUpAnotherHost) {
  ArrivalServer slow;
  ArrivalServer other;
  GetLimits limits;
  limits.host_gap = 3s;
  Collector collector;
  TaggedPool pool(collector, limits);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.gotourl({slow.url(i), "slow", 1, i}));
  ASSERT_TRUE(pool.gotourl({other.url(0), "other", 1, 0}));
  ASSERT_TRUE(collector.wait_for(2));
  std::vector<std::string> tags;
  for (const Delivered& d : collector.delivered()) tags.push_back(d.request.tagstr);
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::string>{"other", "slow"}));
  EXPECT_EQ(slow.arrivals().size(), 1u);
  EXPECT_TRUE(collector.failed().empty());
}

// A request waiting for its host's gap is queued, not failed: it holds its place against the
// pool's limit, and when the pool goes it is abandoned like a transfer, nothing delivered.
TEST(GetPoolPace, AWaitingRequestHoldsItsPlaceAndIsAbandonedWithThePool) {
  ArrivalServer server;
  GetLimits limits;
  limits.host_gap = 5s;
  limits.max_in_flight = 2;
  Collector collector;
  auto pool = std::make_unique<TaggedPool>(collector, limits);
  ASSERT_TRUE(pool->gotourl({server.url(0), "first", 1, 0}));
  ASSERT_TRUE(wait_idle(*pool));
  ASSERT_TRUE(pool->gotourl({server.url(1), "waits", 1, 1}));
  EXPECT_EQ(pool->in_flight(), 1u);
  ASSERT_TRUE(pool->gotourl({server.url(2), "waits too", 1, 2}));
  EXPECT_FALSE(pool->pool().has_room());
  EXPECT_FALSE(pool->gotourl({server.url(3), "over", 1, 3}));

  pool.reset();
  EXPECT_EQ(collector.delivered().size(), 1u);
  EXPECT_TRUE(collector.failed().empty());
  EXPECT_EQ(server.arrivals().size(), 1u);
}

TEST(GetPoolCookies, SendsTheCookiesTheServiceSetWithLaterRequests) {
  // The mutex and the list come before the server because its handler, which runs on the server's
  // own threads, writes to them.
  std::mutex mutex;
  std::vector<std::string> cookies;
  testing::LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/s", [&](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        // Gives an empty string when the header is absent, which is how the first request shows
        // that it carried no cookie.
        cookies.push_back(req.get_header_value("Cookie"));
      }
      res.set_header("Set-Cookie", "BAIDUID=abc; Path=/");
      res.set_content("page", "text/html");
    });
  });
  Collector collector;
  TaggedPool pool(collector);
  pool.gotourl({server.url("/s?wd=1"), "1", 1, 0});
  // The first reply has to be in before the second request goes out, or its cookie might not be
  // known yet.
  ASSERT_TRUE(collector.wait_for(1));
  pool.gotourl({server.url("/s?wd=2"), "2", 1, 0});
  ASSERT_TRUE(collector.wait_for(2));
  std::lock_guard lock(mutex);
  // The cookie comes back as name and value alone, without the Path attribute that was set with
  // it.
  EXPECT_EQ(cookies, (std::vector<std::string>{"", "BAIDUID=abc"}));
}

// A service that sets 50 new cookies with every answer: the jar keeps the newest 50 of the
// host, so what the later requests carry stays bounded and is the last answer's cookies.
TEST(GetPoolCookies, AFloodOfNewCookiesKeepsOnlyTheNewestOfTheHost) {
  std::mutex mutex;
  std::vector<std::string> cookies;
  int answers = 0;
  testing::LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/s", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      cookies.push_back(req.get_header_value("Cookie"));
      for (int i = 0; i < 50; ++i) {
        res.set_header("Set-Cookie",
                       "a" + std::to_string(answers) + "_" + std::to_string(i) + "=1; Path=/");
      }
      ++answers;
      res.set_content("page", "text/html");
    });
  });
  Collector collector;
  TaggedPool pool(collector);
  for (std::size_t n = 1; n <= 5; ++n) {
    pool.gotourl({server.url("/s?wd=" + std::to_string(n)), std::to_string(n), 1, 0});
    ASSERT_TRUE(collector.wait_for(n));
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(cookies.size(), 5u);
  const std::string& last = cookies.back();
  EXPECT_EQ(std::count(last.begin(), last.end(), '='), 50) << last;
  EXPECT_NE(last.find("a3_0=1"), std::string::npos);
  EXPECT_NE(last.find("a3_49=1"), std::string::npos) << last;
  EXPECT_EQ(last.find("a2_"), std::string::npos);
}

// A browser's Referer: the host's home page for the first page, then the page read before;
// what a page asks for (suggestions) comes from the home page and changes nothing; the home
// page itself is asked from nowhere. VANTOREL_USER_AGENT replaces the User-Agent.
TEST(GetPoolHeaders, RefererFollowsThePagesReadAndTheUserAgentIsASetting) {
  testing::ScopedEnv agent("VANTOREL_USER_AGENT", "Mozilla/5.0 Test Chrome/999.0");
  RawServer raw({}, [](std::size_t) { return RawStep::reply(http_response("200 OK", "page")); });
  Collector collector;
  TaggedPool pool(collector);
  const std::string home = raw.url("/");
  const struct {
    std::string url;
    RequestKind kind;
    std::optional<std::string> referer;
    const char* accept;
  } steps[] = {
      {raw.url("/s?wd=1"), RequestKind::page, home, kPageAccept},
      {raw.url("/sugrec?wd=1"), RequestKind::resource, home, kResourceAccept},
      {raw.url("/s?wd=2"), RequestKind::page, raw.url("/s?wd=1"), kPageAccept},
      {raw.url("/sugrec?wd=2"), RequestKind::resource, home, kResourceAccept},
      {home, RequestKind::page, std::nullopt, kPageAccept},
      {raw.url("/s?wd=3"), RequestKind::page, home, kPageAccept},
  };
  std::size_t n = 0;
  for (const auto& step : steps) {
    pool.gotourl({step.url, std::to_string(n), 1, 0}, step.kind);
    ASSERT_TRUE(collector.wait_for(++n)) << step.url;
  }
  const std::vector<std::string> requests = raw.requests();
  ASSERT_EQ(requests.size(), std::size(steps));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const RawRequest request = parse_request(requests[i]);
    SCOPED_TRACE(steps[i].url);
    EXPECT_EQ(request.header("Referer"), steps[i].referer);
    EXPECT_EQ(request.header("Accept"), steps[i].accept);
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/5.0 Test Chrome/999.0");
  }
}

// `decoded` bytes of zeros, gzip-compressed, made a piece at a time.
std::string gzip_of_zeros(std::size_t decoded) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string zeros(1u << 20, '\0');
  std::string out;
  char buffer[1u << 16];
  for (std::size_t left = decoded; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0 && left > 0) {
      const std::size_t take = std::min(left, zeros.size());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = static_cast<uInt>(take);
      left -= take;
    }
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&z);
  return out;
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The body limit counts the decoded bytes: a gzip body a few hundred KiB long that decodes to
// 512 MiB fails as over the limit, and the process never holds much more than the limit; a
// compressed page under it arrives decoded.
TEST(GetPoolLimits, ACompressedBodyCountsItsDecodedBytesSoABombStopsAtTheLimit) {
  const std::string bomb = gzip_of_zeros(512u << 20);
  ASSERT_LT(bomb.size(), 1u << 20);
  const std::string small = gzip_of_zeros(1000);
  RawServer raw({RawStep::reply(http_response("200 OK", bomb, "Content-Encoding: gzip\r\n")),
                 RawStep::reply(http_response("200 OK", small, "Content-Encoding: gzip\r\n"))});
  Collector collector;
  const long before = peak_rss_kib();
  {
    TaggedPool pool(collector);
    pool.gotourl({raw.url("/s?wd=bomb"), "bomb", 1, 0});
    ASSERT_TRUE(wait_until([&] { return collector.failed().size() == 1; }));
    pool.gotourl({raw.url("/s?wd=small"), "small", 1, 0});
    ASSERT_TRUE(collector.wait_for(1));
  }
  EXPECT_EQ(collector.failed(), std::vector<std::string>{"bomb"});
  EXPECT_EQ(collector.delivered().at(0).body, std::string(1000, '\0'));
  // The default limit is 16 MiB; a bomb decoded whole would take 512.
  EXPECT_LT(peak_rss_kib() - before, 96 * 1024);
}

// Over https to a stand-in whose certificate the tests' CA signed: refused while the CA is not
// trusted, read once VANTOREL_CA_FILE names it.
TEST(GetPoolHttps, TrustsTheCaFileItIsGiven) {
  const testing::TestCertificates& certificates = testing::TestCertificates::get();
  testing::LocalHttpServer server(
      [](httplib::Server& s) {
        s.Get("/s", [](const httplib::Request&, httplib::Response& res) {
          res.set_content("secure page", "text/html");
        });
      },
      false, &certificates.server());
  ASSERT_EQ(server.scheme(), "https");
  {
    testing::ScopedEnv unset("VANTOREL_CA_FILE", nullptr);
    Collector collector;
    TaggedPool pool(collector);
    pool.gotourl({server.url("/s?wd=1"), "untrusted", 1, 0});
    ASSERT_TRUE(wait_until([&] { return !collector.failed().empty(); }));
    EXPECT_TRUE(collector.delivered().empty());
  }
  testing::ScopedEnv ca("VANTOREL_CA_FILE", certificates.ca_file().c_str());
  Collector collector;
  TaggedPool pool(collector);
  pool.gotourl({server.url("/s?wd=1"), "trusted", 1, 0});
  ASSERT_TRUE(collector.wait_for(1));
  EXPECT_EQ(collector.delivered().at(0).body, "secure page");
  EXPECT_EQ(collector.delivered().at(0).final_url, server.url("/s?wd=1"));
}

}  // namespace
}  // namespace vantorel
