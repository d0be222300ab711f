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

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/core/atomic_file.h"
#include "support/http_server.h"
#include "support/scoped_env.h"
#include "support/search_service.h"
#include "support/temp_dir.h"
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

// A server that notes the Cookie line of every request; "/s" on the service redirects to
// `redirect_to` when it is set.
class CookieNotes {
 public:
  explicit CookieNotes(std::string redirect_to = {})
      : redirect_to_(std::move(redirect_to)), server_([this](httplib::Server& s) {
          s.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard lock(mutex_);
              cookies_.push_back(req.get_header_value("Cookie"));
            }
            if (!redirect_to_.empty()) {
              res.set_redirect(redirect_to_);
              return;
            }
            res.set_content("page", "text/html");
          });
        }) {}
  std::string host() const { return server_.host(); }
  std::string url(const std::string& path) const { return server_.url(path); }
  std::vector<std::string> cookies() const {
    std::lock_guard lock(mutex_);
    return cookies_;
  }

 private:
  std::string redirect_to_;
  mutable std::mutex mutex_;
  std::vector<std::string> cookies_;
  LocalHttpServer server_;
};

// Cookies imported for the search host go with its requests and with no other host's: not a
// host the service redirects to, not another host asked directly; the file's cookies of other
// domains are never taken.
TEST(FetchServiceCookies, ImportedCookiesGoToTheSearchHostAlone) {
  CookieNotes elsewhere;
  // "localhost" is another host than "127.0.0.1" to cookies and to the redirect rule alike.
  CookieNotes service(
      "http://localhost:" + elsewhere.host().substr(elsewhere.host().find(':') + 1) + "/landing");
  testing::TempDir temp;
  const std::string file = temp / "exported.txt";
  std::ofstream(file) << "# Netscape HTTP Cookie File\n"
                         "127.0.0.1\tFALSE\t/\tFALSE\t0\tBAIDUID_BFESS\tmine\n"
                         "localhost\tFALSE\t/\tFALSE\t0\tOTHER\ttheirs\n"
                         ".example.com\tTRUE\t/\tFALSE\t0\tEX\t1\n";
  FetchService fetch(GetLimits{}, search_redirects(service.host()));
  const CookieImport found = fetch.import_cookies(file, service.host());
  EXPECT_EQ(found.fault, CookieImportFault::none);
  EXPECT_EQ(found.dropped, 2u);

  Answers answers;
  FetchService::Receiver receiver = fetch.receiver(answers.receive());
  ASSERT_TRUE(fetch.gotourl(receiver, 1, service.url("/s?wd=1")));
  ASSERT_TRUE(fetch.gotourl(
      receiver, 2,
      "http://localhost:" + elsewhere.host().substr(elsewhere.host().find(':') + 1) + "/direct"));
  ASSERT_TRUE(wait_until([&] { return answers.count() == 2; }));
  EXPECT_EQ(service.cookies(), std::vector<std::string>{"BAIDUID_BFESS=mine"});
  // The direct request arrived without a cookie; the redirect was never followed here.
  EXPECT_EQ(elsewhere.cookies(), std::vector<std::string>{""});
  EXPECT_EQ(answers.by_ticket().at(1), std::vector<std::string>{"failed"});
}

// The jar kept in a file of the user's alone, in a folder of the user's alone, read back by
// the next service; an unreadable or missing file is told plainly or is no error.
TEST(FetchServiceCookies, TheJarIsKeptInAPrivateFileAndReadBack) {
  testing::SearchService service({{"a", {{"b"}, "1"}}}, testing::ServiceRules{.session = true});
  testing::TempDir temp;
  const std::string path = (temp.path() / "state" / "vantorel" / "cookies.txt").string();
  {
    FetchService fetch(GetLimits{}, search_redirects(service.host()));
    fetch.load_cookies(path);  // not there yet: nothing to read
    Answers answers;
    FetchService::Receiver receiver = fetch.receiver(answers.receive());
    // The home page sets the session cookie.
    ASSERT_TRUE(fetch.gotourl(receiver, 1, "http://" + service.host() + "/"));
    ASSERT_TRUE(wait_until([&] { return answers.count() == 1; }));
    fetch.save_cookies(path);
  }
  struct stat file {};
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  struct stat folder {};
  ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const std::string text = read_file(path);
  EXPECT_TRUE(text.starts_with("# Netscape HTTP Cookie File\n")) << text;
  EXPECT_NE(text.find("\tBAIDUID_BFESS\t"), std::string::npos) << text;

  // A file saved again keeps its mode; a new service reads it and sends the cookie.
  ::chmod(path.c_str(), 0644);
  FetchService next(GetLimits{}, search_redirects(service.host()));
  next.load_cookies(path);
  next.save_cookies(path);
  ASSERT_EQ(::stat(path.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  Answers answers;
  FetchService::Receiver receiver = next.receiver(answers.receive());
  ASSERT_TRUE(next.gotourl(receiver, 1, "http://" + service.host() + "/s?wd=a"));
  ASSERT_TRUE(wait_until([&] { return answers.count() == 1; }));
  EXPECT_EQ(service.verification_pages(), 0);
  EXPECT_NE(service.cookie_lines().back().find("BAIDUID_BFESS="), std::string::npos);

  EXPECT_THROW(next.load_cookies(temp.path().string()), FileError);  // a folder
}

// The stand-in of today's service: no session cookie, an old browser or two pages of one
// session within 0.4 s get the verification page; the home page and the verification page
// hand out the cookie, which then brings results.
TEST(FetchServiceCookies, TheStandInOfTodaysServiceWantsItsSessionCookieAndAPace) {
  testing::TodaysSearchService service({{"a", {{"b"}, ""}}});
  ASSERT_TRUE(service.host().starts_with("https://127.0.0.1:"));
  testing::ScopedEnv trust("VANTOREL_CA_FILE", service.ca_file().c_str());
  FetchService fetch(GetLimits{}, search_redirects(service.host()));
  std::vector<std::string> bodies;
  std::mutex mutex;
  FetchService::Receiver receiver = fetch.receiver([&](Fetched f) {
    std::lock_guard lock(mutex);
    bodies.push_back(f.ok ? f.body : "failed");
  });
  const std::string page = service.host() + "/s?wd=a";
  auto ask = [&](const std::string& url) {
    const std::size_t before = [&] {
      std::lock_guard lock(mutex);
      return bodies.size();
    }();
    EXPECT_TRUE(fetch.gotourl(receiver, before, url));
    EXPECT_TRUE(wait_until([&] {
      std::lock_guard lock(mutex);
      return bodies.size() == before + 1;
    }));
    std::lock_guard lock(mutex);
    return bodies.back().find("rs_new") != std::string::npos ? "results" : "verification";
  };
  EXPECT_STREQ(ask(page), "verification");  // no cookie yet: the verification page sets it
  std::this_thread::sleep_for(450ms);
  EXPECT_STREQ(ask(page), "results");
  EXPECT_STREQ(ask(page), "verification");  // too soon after the last
  std::this_thread::sleep_for(450ms);
  EXPECT_STREQ(ask(page), "results");
  EXPECT_EQ(service.verification_pages(), 2);
  {
    testing::ScopedEnv old("VANTOREL_USER_AGENT",
                           "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; Trident/4.0)");
    FetchService old_browser(GetLimits{}, search_redirects(service.host()));
    old_browser.load_cookies("/nonexistent/cookies.txt");
    std::this_thread::sleep_for(450ms);
    testing::TempDir temp;
    fetch.save_cookies(temp / "jar.txt");
    old_browser.load_cookies(temp / "jar.txt");  // the same session, an old browser
    std::atomic<int> got{0};
    std::string body;
    FetchService::Receiver r = old_browser.receiver([&](Fetched f) {
      body = f.body;
      ++got;
    });
    ASSERT_TRUE(old_browser.gotourl(r, 1, page));
    ASSERT_TRUE(wait_until([&] { return got == 1; }));
    EXPECT_EQ(body.find("rs_new"), std::string::npos);
  }
  EXPECT_EQ(service.verification_pages(), 3);
}

}  // namespace
}  // namespace vantorel
