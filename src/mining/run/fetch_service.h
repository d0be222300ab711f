// The process's search requests: one pool, with its limits and its pace per host, shared by
// every crawl, and each answer handed back to the receiver that asked for it. A receiver
// stands for one owner (a `CrawlRun`); its answers come to it on the network thread (or on the
// owner's, with PoolThread::caller) until it is closed, and are dropped after that.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mining/core/browser_cookies.h"
#include "mining/run/browser_fetcher.h"
#include "net/get_pool.h"

namespace vantorel {

// The redirects a browser of the search service on `baiduhost` follows: its own host and its
// verification hosts.
RedirectRule search_redirects(std::string baiduhost);

// Where the service's cookies are kept between crawls: $XDG_STATE_HOME/vantorel/cookies.txt.
std::string cookie_file_path();

class FetchService {
 public:
  // Takes one answer, with the ticket its receiver gave; called on the network thread. The
  // answer's `hold` keeps the request's place in the pool until the receiver lets it go.
  using Receive = std::function<void(Fetched)>;

  class Receiver;

  // Its requests go through `proxy` when one is given (see GetPool).
  explicit FetchService(GetLimits limits = {}, RedirectRule redirects = {},
                        PoolThread thread = PoolThread::own, std::string proxy = {});
  // Abandons the requests still in flight: nothing more is delivered. Every receiver must be
  // closed first.
  ~FetchService();
  FetchService(const FetchService&) = delete;
  FetchService& operator=(const FetchService&) = delete;

  // A receiver for one owner's answers.
  [[nodiscard]] Receiver receiver(Receive receive);

  // What a receiver's browser tells its owner, on the browser's thread.
  struct BrowserNotices {
    std::function<void(bool)> waiting;  // see BrowserFetcher::Events
    std::function<void(const std::string&)> failed;
  };
  // From now on the receiver's pages (RequestKind::page) load in a browser of its own, one
  // at a time; its other requests stay with the pool, which gets the browser's cookies after
  // every page. The browser starts with the first page.
  void open_browser(Receiver& receiver, BrowserSetup setup, BrowserNotices notices);
  // The receiver's browser quits and its processes end; its pages go to the pool again.
  static void close_browser(Receiver& receiver);

  // Starts one request for `receiver` and returns at once; its answer reaches the receiver
  // with `ticket` (the receiver's own numbering: receivers may use the same tickets). False
  // when the pool is full or the request could not be queued: then nothing is delivered.
  bool gotourl(const Receiver& receiver, std::uint64_t ticket, std::string url,
               RequestKind kind = RequestKind::page) noexcept;

  // The jar's cookies kept in a file of the Netscape cookies.txt form that curl reads and
  // writes, the user's alone (0600, its folder made 0700). Loading adds the file's cookies to
  // the jar, within its bounds; a file that is not there is no error. Both throw FileError
  // (the text names the file, never a cookie).
  void load_cookies(const std::string& path);
  void save_cookies(const std::string& path);
  // Adds the cookies of a file exported from a browser (see read_browser_cookies) for the
  // search host `baiduhost`; what it found is returned, nothing is added on a fault. Throws
  // FileError when the file cannot be read.
  CookieImport import_cookies(const std::string& path, std::string_view baiduhost);

  // The pool's, for all receivers together.
  bool has_room() const { return pool_.has_room(); }
  // For one receiver: the pool's room, and its browser's when it has one.
  bool has_room(const Receiver& receiver) const;
  // Whether the jar holds a cookie of that name (any host's).
  bool has_cookie(std::string_view name) const;
  std::size_t in_flight() const { return pool_.in_flight(); }
  std::size_t bytes_in_flight() const { return pool_.bytes_in_flight(); }

  // With PoolThread::caller: the transfers of every receiver, on this thread, until
  // `deadline`.
  void run_until(std::chrono::steady_clock::time_point deadline) { pool_.run_until(deadline); }

 private:
  struct Inbox;
  // A request in flight: whose it is and the ticket it gave.
  struct Sent {
    std::shared_ptr<Inbox> inbox;
    std::uint64_t ticket = 0;
  };
  void deliver(Fetched fetched);

  // Requests in flight by the pool's ticket; taken on the owners' threads when a request is
  // made and on the network thread when its answer comes.
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Sent> sent_;
  std::uint64_t next_ticket_ = 1;
  // Declared last, so destroyed first: its thread ends before anything it reaches is gone.
  GetPool pool_;
};

// One owner's end of a FetchService. Closing it (or destroying it) waits for an answer being
// handed to it on another thread and drops every later one, so that what its Receive reaches
// may go once it is closed. Its Receive must not close it.
class FetchService::Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept;
  ~Receiver() { close(); }

  // Nothing reaches its Receive once this returns; a closed receiver makes no requests. Its
  // browser, if any, quits first.
  void close() noexcept;
  // Its browser, when it has one open.
  const BrowserFetcher* browser() const { return browser_.get(); }

 private:
  friend class FetchService;
  explicit Receiver(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}
  std::shared_ptr<Inbox> inbox_;
  std::unique_ptr<BrowserFetcher> browser_;
};

}  // namespace vantorel
