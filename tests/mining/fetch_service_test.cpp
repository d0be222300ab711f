// The process's one fetch service against a local server: several receivers share its pool and
// its pace, each answer goes to the receiver that asked, and a closed receiver hears nothing.
#include "mining/run/fetch_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/http_server.h"
#include "support/waiting.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::kWait;
using testing::LocalHttpServer;
using testing::wait_until;

// What one receiver was handed: bodies by its own tickets ("failed" for a failure).
class Answers {
 public:
  FetchService::Receive receive() {
    return [this](Fetched f) {
      std::lock_guard lock(mutex_);
      by_ticket_[f.ticket].push_back(f.ok ? f.body : "failed");
    };
  }
  std::map<std::uint64_t, std::vector<std::string>> by_ticket() const {
    std::lock_guard lock(mutex_);
    return by_ticket_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [ticket, bodies] : by_ticket_) n += bodies.size();
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::vector<std::string>> by_ticket_;
};

// "/echo/<text>" answers the text; "/held/<text>" does too, once the gate is open. Arrivals of
// "/echo/" are noted with their time.
class EchoServer {
 public:
  EchoServer()
      : server_([this](httplib::Server& s) {
          s.Get(R"(/echo/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard lock(mutex_);
              arrivals_.push_back(std::chrono::steady_clock::now());
            }
            res.set_content(req.matches[1], "text/html");
          });
          s.Get(R"(/held/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            held_arrived_ = true;
            gate_.wait();
            res.set_content(req.matches[1], "text/html");
          });
        }) {}
  // Nothing may still be waiting when the server stops.
  ~EchoServer() { gate_.open(); }

  std::string url(const std::string& path) const { return server_.url(path); }
  std::vector<std::chrono::steady_clock::time_point> arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  bool held_arrived() const { return held_arrived_; }
  void release_held() { gate_.open(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  std::atomic<bool> held_arrived_{false};
  Gate gate_;
  LocalHttpServer server_;
};

// Two owners numbering their requests alike still get their own answers, failures included.
TEST(FetchService, EachAnswerGoesToTheReceiverThatAskedUnderItsOwnTicket) {
  EchoServer server;
  FetchService service;
  Answers a;
  Answers b;
  FetchService::Receiver ra = service.receiver(a.receive());
  FetchService::Receiver rb = service.receiver(b.receive());
  ASSERT_TRUE(service.gotourl(ra, 1, server.url("/echo/a1")));
  ASSERT_TRUE(service.gotourl(rb, 1, server.url("/echo/b1")));
  ASSERT_TRUE(service.gotourl(ra, 2, server.url("/echo/a2")));
  ASSERT_TRUE(service.gotourl(rb, 2, server.url("/missing")));
  ASSERT_TRUE(wait_until([&] { return a.count() + b.count() == 4; }));
  using Got = std::map<std::uint64_t, std::vector<std::string>>;
  EXPECT_EQ(a.by_ticket(), (Got{{1, {"a1"}}, {2, {"a2"}}}));
  EXPECT_EQ(b.by_ticket(), (Got{{1, {"b1"}}, {2, {"failed"}}}));
  EXPECT_TRUE(wait_until([&] { return service.in_flight() == 0; }));
}

// A receiver closed while its request is on the way hears nothing of it; the answer's place in
// the pool is given back, and the service goes on serving the others.
TEST(FetchService, AClosedReceiversAnswersAreDroppedAndGiveTheirPlaceBack) {
  EchoServer server;
  GetLimits limits;
  limits.max_in_flight = 1;
  FetchService service(limits);
  Answers gone;
  Answers stays;
  FetchService::Receiver closed = service.receiver(gone.receive());
  ASSERT_TRUE(service.gotourl(closed, 7, server.url("/held/late")));
  ASSERT_TRUE(wait_until([&] { return server.held_arrived(); }));
  closed.close();
  EXPECT_FALSE(service.gotourl(closed, 8, server.url("/echo/after")));
  server.release_held();
  ASSERT_TRUE(wait_until([&] { return service.in_flight() == 0; }));
  EXPECT_EQ(gone.count(), 0u);

  FetchService::Receiver open = service.receiver(stays.receive());
  ASSERT_TRUE(service.gotourl(open, 7, server.url("/echo/next")));
  ASSERT_TRUE(wait_until([&] { return stays.count() == 1; }));
  EXPECT_EQ(stays.by_ticket().at(7), std::vector<std::string>{"next"});
  EXPECT_EQ(gone.count(), 0u);
}

// Closing while an answer is being handed over waits for the hand-over to end, so what the
// receiver reaches may go as soon as it is closed.
TEST(FetchService, ClosingWaitsForAnAnswerBeingHandedOver) {
  EchoServer server;
  FetchService service;
  Gate inside;
  Gate leave;
  std::atomic<bool> handing{false};
  std::atomic<bool> handed{false};
  FetchService::Receiver receiver = service.receiver([&](Fetched) {
    handing = true;
    inside.open();
    leave.wait();
    handed = true;
  });
  ASSERT_TRUE(service.gotourl(receiver, 1, server.url("/echo/x")));
  inside.wait();
  ASSERT_TRUE(handing);
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    receiver.close();
    closed = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(closed);  // still handing over
  leave.open();
  closer.join();
  EXPECT_TRUE(handed);
}

// The answer's hold keeps the request's place until the receiver lets it go, whichever thread
// it is kept on.
TEST(FetchService, AnAnswerKeepsItsPlaceUntilTheReceiverLetsGo) {
  EchoServer server;
  GetLimits limits;
  limits.max_in_flight = 1;
  FetchService service(limits);
  std::mutex mutex;
  std::vector<Fetched> kept;
  FetchService::Receiver receiver = service.receiver([&](Fetched f) {
    std::lock_guard lock(mutex);
    kept.push_back(std::move(f));
  });
  ASSERT_TRUE(service.gotourl(receiver, 1, server.url("/echo/kept")));
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(mutex);
    return kept.size() == 1;
  }));
  EXPECT_EQ(service.in_flight(), 1u);
  EXPECT_FALSE(service.has_room());
  EXPECT_FALSE(service.gotourl(receiver, 2, server.url("/echo/refused")));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(kept[0].body, "kept");
    kept[0].hold.release();
  }
  EXPECT_EQ(service.in_flight(), 0u);
  EXPECT_TRUE(service.has_room());
}

// The pace is the service's, not a receiver's: two owners asking one host together are paced
// as one.
TEST(FetchService, ReceiversShareOnePacePerHost) {
  EchoServer server;
  GetLimits limits;
  limits.host_gap = 200ms;
  FetchService service(limits);
  Answers a;
  Answers b;
  FetchService::Receiver ra = service.receiver(a.receive());
  FetchService::Receiver rb = service.receiver(b.receive());
  for (std::uint64_t t = 1; t <= 2; ++t) {
    ASSERT_TRUE(service.gotourl(ra, t, server.url("/echo/a")));
    ASSERT_TRUE(service.gotourl(rb, t, server.url("/echo/b")));
  }
  ASSERT_TRUE(wait_until([&] { return a.count() + b.count() == 4; }));
  const auto arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 4u);
  // The server sees each request a little after the pool starts it, by an amount that varies.
  constexpr auto kSlack = 50ms;
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    EXPECT_GE(arrivals[i] - arrivals[i - 1], limits.host_gap - kSlack) << "request " << i;
  }
}

}  // namespace
}  // namespace vantorel
