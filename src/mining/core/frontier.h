// The life of every request of every keyword source of a crawl: queued, sent, answered, retried
// after a failure, given up after its attempts, held while the crawl pauses for a verification
// page or an outage, and whether any is still outstanding. One policy for all sources; the
// crawl decides which keywords to ask and what their answers add.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mining/core/myhttpget.h"
#include "mining/core/sources/keyword_source.h"

namespace vantorel {

// What the crawl needs from outside to make a request.
class CrawlHost {
 public:
  virtual ~CrawlHost() = default;
  // Starts one request; returns at once. Its answer comes back through Crawl::page.
  virtual void gotourl(Tmyhttpget request) = 0;
  // Whether another request may start now; a tick that finds no room makes no request.
  virtual bool has_room() const { return true; }
  // Whether a page (not a suggestion) may start now: a browser loads one at a time.
  virtual bool has_page_room() const { return has_room(); }
  // Whether the service's session cookie is in the jar; without it the home page is asked
  // first, as a browser would have been there before.
  virtual bool has_session_cookie() const { return true; }
  // The forum share at completion, called before the timers stop; returns when done.
  virtual void share(const class KeywordTable& table, std::string_view seed) {
    (void)table;
    (void)seed;
  }
};

enum class PauseReason { verification, outage };

// Why the crawl cannot go on as it is: the service answers with its verification page pause
// after pause, or has not answered at all since the crawl started.
enum class ServiceRefusal { verification, unreachable };

class Frontier {
 public:
  // Requests of one keyword to one source in all, the first included, before it is given up.
  static constexpr int kMaxAttempts = 3;
  // Pauses after blocked answers or while the service is out of reach: the first, doubled
  // while it goes on, up to the last.
  static constexpr int kFirstPauseSeconds = 60;
  static constexpr int kMaxPauseSeconds = 15 * 60;
  using Clock = std::function<std::int64_t()>;
  // Called for a queued request about to go: false drops it (its keyword is gone or read).
  using Keep = std::function<bool(Tmyhttpget&)>;

  Frontier(CrawlHost& host, Clock clock) : host_(host), clock_(std::move(clock)) {}

  // A new run over `sources` (which outlive it): nothing queued, out, failed or paused.
  void begin(const KeywordSources& sources, std::uint32_t generation, int first_pause_seconds);
  // Stop or completion: the pause ends, and failures from now on are not retried.
  void end();
  // The crawl asks `source` no more: its queued requests are returned, and its answers still
  // to come are dropped. A pause ends with it.
  std::vector<Tmyhttpget> leave(std::size_t source);

  // The request of `key` (`keyword`, GBK) to source `source`: sent `now`, or queued for a tick.
  void ask(QueryKey key, std::size_t source, std::string_view keyword, std::string tag,
           bool now = false);
  // Sends the oldest request of the walk's (or the expansion's) keywords to `source` that may
  // go now; one waiting for another answer only with `waiting_too`. True when one was sent,
  // or is held back for want of room: the tick is spent either way.
  bool send_next(bool walk, std::size_t source, bool waiting_too, const Keep& keep);
  // A request for a keyword not yet tried may go: there is room, and no outage probe is
  // awaited.
  bool can_send() const {
    return host_.has_room() && !visit_out_ && probe_ != Probe::home &&
           !(probe_ != Probe::none && probe_out_);
  }
  bool can_send_page() const { return can_send() && host_.has_page_room(); }
  // After an outage pause the host's home page is asked first: when it answers, the requests
  // put back go again in their order. When they then fail together again, the next probe is a
  // request for a keyword not yet tried (`needs_probe`: none is left, so the home page again):
  // when that one is answered, they were failing alone.
  bool needs_home_probe() const { return probe_ == Probe::home && !probe_out_; }
  bool needs_probe() const { return probe_ == Probe::keyword && !probe_out_; }
  void send_home_probe();
  // Before the first search and after a verification pause, the home page is asked once for
  // the service's session cookie when the jar lacks it; nothing else goes until it answered.
  bool wants_visit() const { return visit_wanted_; }
  // Asks the home page when the jar lacks the cookie, and wants no visit until the next time.
  void send_visit();
  bool visiting() const { return visit_out_; }

  // After a verification page the crawl asks only on every k-th tick of each timer (`pace`):
  // k doubles at each verification page, up to kSlowestPace, and halves after every
  // kPagesToSpeedUp results pages read without one. Counts the lane's tick; true when it may
  // ask.
  static constexpr int kSlowestPace = 16;
  static constexpr int kPagesToSpeedUp = 20;
  int pace() const { return pace_; }
  bool pace_allows(bool walk);

  // What the crawl has met: results pages read, verification pages, verification pauses in a
  // row with no results page read between them, outage pauses, and whether the service has
  // answered at all since the crawl started.
  struct Record {
    std::uint64_t pages_read = 0;
    std::uint64_t verification_pages = 0;
    int verification_streak = 0;
    int outage_pauses = 0;
    bool answered = false;
  };
  const Record& record() const { return record_; }
  // A refusal to tell, once: at the third verification pause in a row (and every third
  // after), or at the third outage pause when the service never answered.
  std::optional<ServiceRefusal> refusal_to_tell();

  // What an answer means.
  enum class Verdict {
    stale,     // of an earlier crawl, or a probe: nothing for the crawl to do
    read,      // an answer read: `reading` holds it
    held,      // put back: the crawl pauses
    retry,     // failed; queued again
    given_up,  // failed its last attempt
    dropped,   // failed after Stop or completion: not asked again
  };
  struct Judged {
    Verdict verdict = Verdict::stale;
    SourceReading reading;
    bool failed = false;   // no answer could be read
    bool blocked = false;  // the verification page
  };
  Judged answer(const Tmyhttpget& request, PageReply reply);

  // Requests of the walk's (or the expansion's) keywords queued, out or waiting to be made
  // again: the crawl completes, and the expansion's pass ends, only when there are none.
  bool outstanding(bool walk) const;
  // Requests waiting to be made, of one source.
  std::size_t waiting(std::size_t source) const;
  // Requests handed to the host for one source, and those of them that came back with a page
  // (whatever it held).
  std::uint64_t sent(std::size_t source) const;
  std::uint64_t answered(std::size_t source) const;

  // True while paused; the pause ends when its time is up.
  bool paused();
  int pause_seconds_left() const;
  PauseReason pause_reason() const { return pause_reason_; }

 private:
  struct Asked {
    QueryKey key;
    std::size_t source;
    auto operator<=>(const Asked&) const = default;
  };
  static Asked asked(const Tmyhttpget& r) { return {key_of(r), r.source}; }
  void queue(Tmyhttpget request);
  void send(Tmyhttpget request);
  // The host's home page: the probe of an outage, or the visit for the session cookie.
  void send_home(bool probe);
  void hold(Tmyhttpget request, PauseReason why);
  void start_pause(PauseReason why);
  // A failure that, beside another keyword's since the last answer from its host, tells an
  // outage.
  bool outage(const Tmyhttpget& request, const PageReply& reply);
  // An answer came from the service (a page, or a failure that is no outage's).
  void answered(const Tmyhttpget& request);

  CrawlHost& host_;
  Clock clock_;
  const KeywordSources* sources_ = nullptr;
  std::uint32_t generation_ = 0;
  bool running_ = false;
  std::vector<std::deque<Tmyhttpget>> queues_;  // by source
  std::vector<std::uint64_t> sent_;             // by source
  std::vector<std::uint64_t> answered_;         // by source
  std::vector<bool> left_;                      // by source: asked no more
  std::int32_t out_[2] = {0, 0};                // sent, not answered: expansion, walk
  std::uint64_t answers_ = 0;
  int first_pause_seconds_ = kFirstPauseSeconds;
  int next_pause_seconds_ = kFirstPauseSeconds;
  std::int64_t paused_until_ = 0;
  PauseReason pause_reason_ = PauseReason::verification;
  // Keywords whose requests failed as if the service were in trouble (no answer, 5xx, 429)
  // since the last answer from that host: two of them mean it is out of reach.
  std::map<std::string, std::set<Asked>> trouble_;
  // After an outage pause: which probe goes first, whether it is out, the keywords put back,
  // and whether the home page answered since the last page of a keyword.
  enum class Probe { none, home, keyword };
  Probe probe_ = Probe::none;
  bool probe_out_ = false;
  bool home_answered_ = false;
  std::set<Asked> held_;
  bool visit_wanted_ = false;
  bool visit_out_ = false;
  int pace_ = 1;
  int pace_ticks_[2] = {0, 0};
  int pages_at_pace_ = 0;
  Record record_;
  int refusal_told_ = 0;  // the verification streak last told, or -1 once told unreachable
  // Keywords held in an outage that a probe then showed was none: their failures are their
  // own, so they spend attempts and are given up instead of pausing the crawl again.
  std::set<Asked> suspects_;
};

}  // namespace vantorel
