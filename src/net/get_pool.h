// Search requests: one network thread (or the owner's, see PoolThread) runs a curl multi handle
// for every GET. `gotourl` enqueues and returns at once; when a transfer ends, its outcome (a 2xx
// body of at least one byte and the final address, or a failure with the status that came, if
// any) is handed to the delivery callback on that thread, with the caller's ticket. The pool knows
// nothing of what the ticket stands for. A request keeps its place in the pool, and its body its
// bytes, until the receiver lets go of what was delivered, so bodies waiting to be read count as
// well.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/cookie_bound.h"
#include "net/redirect_rule.h"

namespace vantorel {

// What one misbehaving host may cost: time per transfer, bytes per body, and how much the pool
// holds at once, so the crawl's memory stays bounded whatever the hosts send.
struct GetLimits {
  long connect_seconds = 15;
  long total_seconds = 60;      // for the whole transfer, redirects included
  long low_speed_bytes = 100;   // fewer bytes per second than this ...
  long low_speed_seconds = 30;  // ... for this long ends the transfer
  std::size_t max_body = 16u << 20;
  std::size_t max_header = 256u << 10;  // the header lines of one answer
  std::size_t max_in_flight = 32;
  std::size_t max_bytes_in_flight = 64u << 20;  // bodies held, in transfer or delivered
  // The least time between the starts of two requests to one host (host and port): a request
  // that comes sooner waits in the pool, holding its place, until the gap has passed. Hosts
  // never wait for each other; a redirect's hops follow at once. Zero: no pace.
  std::chrono::milliseconds host_gap{0};
  CookieLimits cookies;
};

struct PoolCounts;

// A delivered request's place in the pool and its body's bytes. They are given back when the
// hold is destroyed or released: keep it until the body has been read.
class BodyHold {
 public:
  BodyHold() = default;
  BodyHold(std::shared_ptr<PoolCounts> counts, std::size_t bytes)
      : counts_(std::move(counts)), bytes_(bytes) {}
  BodyHold(BodyHold&& other) noexcept
      : counts_(std::move(other.counts_)), bytes_(std::exchange(other.bytes_, 0)) {}
  BodyHold& operator=(BodyHold&& other) noexcept;
  ~BodyHold() { release(); }
  void release() noexcept;

 private:
  std::shared_ptr<PoolCounts> counts_;
  std::size_t bytes_ = 0;
};

// A current desktop Chrome's, which the search service serves as it serves a browser.
inline constexpr const char* kSearchUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";
// Chrome's Accept for a page it navigates to, and for what a page's script asks.
inline constexpr const char* kPageAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,"
    "*/*;q=0.8,application/signed-exchange;v=b3;q=0.7";
inline constexpr const char* kResourceAccept = "*/*";
inline constexpr const char* kAcceptLanguage = "zh-CN,zh;q=0.9";

// How the search requests present themselves, read from the environment when a pool is made:
// VANTOREL_USER_AGENT replaces the User-Agent, VANTOREL_CA_FILE names a PEM file of CA
// certificates trusted beside the system's (the tests' https stand-ins, a company's proxy).
struct RequestIdentity {
  std::string user_agent = kSearchUserAgent;
  std::string ca_file;  // empty: the system's certificates alone
  static RequestIdentity from_environment();
};

// What a request is to a browser: a page it navigates to (Referer: the previous page read from
// that host, or the host's home page for the first; a page read becomes the next Referer), or
// something a page asks for (the host's home page as Referer; it changes nothing).
enum class RequestKind { page, resource };

// The end of one transfer.
struct Fetched {
  std::uint64_t ticket = 0;
  bool ok = false;           // a 2xx answer with a body of at least one byte arrived whole
  std::string body;          // empty unless ok
  std::string final_url;     // the address after redirects; empty unless ok
  std::string content_type;  // the answer's Content-Type as sent; empty unless ok
  long status = 0;           // the last answer's HTTP status; 0 when none came whole
  BodyHold hold;

  static Fetched failure(std::uint64_t ticket) {
    Fetched f;
    f.ticket = ticket;
    return f;
  }
};

// Where the transfers run: on the pool's own network thread, or on the owner's thread, in
// `GetPool::run_until`, for an owner whose loop would otherwise only sleep (the CLI): one
// thread then waits for both its clock and the sockets, as a plain curl program does.
enum class PoolThread { own, caller };

class GetPool {
 public:
  using Delivery = std::function<void(Fetched)>;

  // Every request goes through `proxy` when it is given, in any of libcurl's proxy forms
  // ("http://host:port", "socks5h://user:pass@host:port", …); else through the system's proxy
  // when the environment names one, as a browser would.
  explicit GetPool(Delivery deliver, GetLimits limits = {}, RedirectRule redirects = {},
                   PoolThread thread = PoolThread::own, std::string proxy = {});
  // Abandons the requests still in flight: nothing more is delivered.
  ~GetPool();
  GetPool(const GetPool&) = delete;
  GetPool& operator=(const GetPool&) = delete;

  // Starts one request and returns at once. False when the pool is full (see has_room) or
  // the request could not be queued: then nothing is delivered for it.
  bool gotourl(std::uint64_t ticket, std::string url,
               RequestKind kind = RequestKind::page) noexcept;

  // The cookie jar, shared by every request of the pool, as the lines of a Netscape
  // cookies.txt file (without its heading comment); safe from any thread.
  std::vector<std::string> cookie_lines() const;
  // Puts cookies into the jar, given as lines of a Netscape cookies.txt file (or "Set-Cookie:"
  // lines), within the jar's bounds (GetLimits::cookies): when there are more, the last lines
  // are kept. Lines curl cannot read are skipped. Safe from any thread.
  void add_cookies(const std::vector<std::string>& lines);

  // With PoolThread::caller: runs the transfers on this thread until `deadline` (at least one
  // round), delivering on it.
  void run_until(std::chrono::steady_clock::time_point deadline);

  // Whether another request may start: fewer than max_in_flight requests and fewer than
  // max_bytes_in_flight body bytes held.
  bool has_room() const;

  // Requests started whose delivery is still held (or not yet made).
  std::size_t in_flight() const;
  // Body bytes held: buffered by transfers, or delivered and still held.
  std::size_t bytes_in_flight() const;

 private:
  // One round of the network loop; false once the pool stops.
  bool step(int timeout_ms);
  void wake();

  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<PoolCounts> counts_;
  Delivery deliver_;
  GetLimits limits_;
  RedirectRule redirects_;
  RequestIdentity identity_;
  std::string proxy_;
  std::thread thread_;
};

}  // namespace vantorel
