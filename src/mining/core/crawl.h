// The crawl of the main window as a state machine: Start, the walk tick, the expansion tick,
// Stop, the delay change, completion and the page handler. Time is injected: the window's
// timers (or a test) call the ticks, a clock gives the time of pauses, and the window mirrors
// the timer and button state after each call. All text is GBK.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mining/core/journal.h"
#include "mining/core/keyword_table.h"
#include "mining/core/myhttpget.h"
#include "mining/core/page_handler.h"
#include "mining/core/suggestion_source.h"

namespace vantorel {

// What the crawl needs from outside.
class CrawlHost {
 public:
  virtual ~CrawlHost() = default;
  // Starts one request; returns at once. Its page comes back through Crawl::page.
  virtual void gotourl(Tmyhttpget request) = 0;
  // Whether another request may start now; a tick that finds no room makes no request.
  virtual bool has_room() const { return true; }
  // The forum share at completion, called before the timers stop; returns when done.
  virtual void share(const KeywordTable& table, std::string_view seed) {
    (void)table;
    (void)seed;
  }
};

// Why a crawl is no longer running.
enum class CrawlEnd {
  idle,         // never started
  running,      // started (or resumed) and not ended
  completed,    // the walk reached the last row and it was settled
  stopped,      // Stop
  seed_failed,  // the seed's page could not be had
  nothing_new,  // the seed's page brought no row: its keywords were seen earlier in the run
  filtered,     // the seed's page brought no row: none of its keywords holds the seed
  no_related,   // the seed's page had no related search
};

class Crawl {
 public:
  // Requests of one address in all, the first included, before a failing one is given up.
  static constexpr int kMaxAttempts = 3;
  // Pauses after blocked pages or while the service is out of reach: the first, doubled while
  // it goes on, up to the last.
  static constexpr int kFirstPauseSeconds = 60;
  static constexpr int kMaxPauseSeconds = 15 * 60;

  // Milliseconds on a steady clock.
  using Clock = std::function<std::int64_t()>;

  Crawl(CrawlHost& host, std::string baiduhost, Clock clock = steady_milliseconds);
  ~Crawl();

  // Where suggestions are asked for; by default the JSON form on the search host.
  void set_suggestion_source(SuggestionSource source) { suggestion_source_ = std::move(source); }

  // Start (btn1Click): returns the seed with its ASCII capitals lower-cased, for the seed box.
  // `filter` (chk1 at Start) is only written to the journal. With `suggest`, every keyword
  // whose page the crawl asks for also gets its suggestions asked for (see suggestion_answer).
  std::string start(std::string_view seed, int delay, bool expansion, bool filter = true,
                    bool suggest = false);
  // Goes on with a crawl whose table was replayed from a journal (replay_journal into
  // table()): the walk and the
  // expansion from where they stood, after the pages that never came back are asked again.
  void resume(const JournalReplay& replay);
  // A table replayed from a journal, taken as a finished crawl: commands and Save work on it.
  void restored(const JournalReplay& replay);

  // Every later change to the table goes to `journal` (nullptr: none). Write failures end
  // the journal and are kept for take_journal_error.
  void attach_journal(std::unique_ptr<JournalWriter> journal);
  JournalWriter* journal() { return journal_.get(); }
  // Makes the journal durable when a second has passed since it last was.
  void sync_journal();
  // The text of a journal write failure since the last call, if there was one.
  std::optional<std::string> take_journal_error();
  // The table commands that change rows outside a page: delete (N1Click) and a sort's new
  // order (lv1ColumnClick), journaled.
  void delete_row(std::int32_t row);
  void rows_reordered();
  // Walk tick (Timer1Timer). `seed` is the seed box's text now; `share_on` is chk4.
  void walk_tick(std::string_view seed, bool share_on);
  // Expansion tick (tmr1Timer). `seed` is the seed box's text now.
  void expansion_tick(std::string_view seed);
  // Stop (btn2Click).
  void stop();
  // Delay change (TrackBar1Change).
  void change_delay(int position);
  // The page handler (getstr) for what came back for one of our requests (a suggestion
  // request's answer included).
  PageOutcome page(const Tmyhttpget& request, PageReply reply, bool filter_on,
                   std::string_view seed);
  PageOutcome page(const Tmyhttpget& request, std::string body, bool filter_on,
                   std::string_view seed) {
    return page(request, PageReply{true, std::move(body), {}}, filter_on, seed);
  }

  KeywordTable& table() { return table_; }
  const KeywordTable& table() const { return table_; }

  // Why the crawl is not running, or CrawlEnd::running.
  CrawlEnd end() const { return end_; }

  // Seconds left of the pause after a blocked page; 0 when the crawl is not paused.
  int pause_seconds_left() const;
  // Why the crawl pauses: a verification page, or the service out of reach.
  enum class PauseReason { verification, outage };
  PauseReason pause_reason() const { return pause_reason_; }
  // Rows given up after kMaxAttempts failed requests in this crawl.
  std::int32_t failed() const { return static_cast<std::int32_t>(given_up_.size()); }
  // Related searches left out in this run because their page held more than kRelatedLimit.
  std::int64_t dropped() const { return dropped_; }
  // Requests waiting to be made again.
  std::size_t retries_waiting() const { return retries_.size(); }
  // Suggestion requests waiting to be made (new ones and retries).
  std::size_t suggestions_waiting() const { return suggestions_.size(); }
  // Keywords whose suggestions were given up after kMaxAttempts failed requests.
  std::int32_t suggestions_failed() const { return suggestions_given_up_; }

  // Crawl variables.
  std::int32_t walkindex = 0;
  std::int32_t suffixround = 1;
  std::int32_t suffixindex = 1;
  // Counted up by every Start; requests carry it so pages of earlier crawls are set aside.
  std::uint32_t generation = 0;
  // The first pause after a blocked page; the CLI and tests may shorten it.
  int first_pause_seconds = kFirstPauseSeconds;

  // What the window shows: timers, Start button, status panels 1 and 2 (GBK).
  bool walk_timer_on = false;
  bool expansion_timer_on = false;
  int walk_period = 200;
  int expansion_period = 500;
  bool start_enabled = true;
  std::string status;        // stat3 panel 1
  std::string delay_status;  // stat3 panel 2, empty until the slider moves
  Progress progress;

  static std::int64_t steady_milliseconds();

 private:
  // What every run starts with, from Start or from a journal: its periods, a new generation,
  // no retries, failures or pause.
  void begin_run(std::string_view seed, int delay, bool suggest);
  // A page request made for the first time for a keyword; its suggestions are asked for too.
  void request(std::string_view query, std::string tag, std::int32_t serial,
               std::int32_t suffix = 0);
  // Hands a page request to the host, counted as made (and, for an expansion query, as out).
  void send_page(Tmyhttpget request);
  // The walk and expansion ticks without their pause and their suggestion request.
  void walk_step(std::string_view seed, bool share_on);
  void expansion_step(std::string_view seed);
  // The suggestions of a keyword, queued to be asked for (once per keyword and crawl).
  void ask_suggestions(std::string_view query, QueryKey key, bool page_settled = false);
  bool suggestions_asked(QueryKey key) const;
  void mark_suggestions_asked(QueryKey key);
  // Makes the oldest waiting suggestion request of the ticking timer's keywords; one that
  // waits for another answer only with `waiting_too`.
  void send_suggestion(bool walk, bool waiting_too);
  PageOutcome suggestion_answer(const Tmyhttpget& request, PageReply reply,
                                const PageContext& context);
  void suggestion_failed(const Tmyhttpget& request, const PageReply& reply,
                         const PageContext& context, PageOutcome& outcome);
  // The keyword's page is read or given up: its suggestions may merge now.
  void page_settled(QueryKey key, const PageContext& context, PageOutcome& outcome);
  // Its suggestions came (`keywords`), or were given up (`got` false).
  void suggestions_settled(QueryKey key, std::vector<std::string> keywords, bool got,
                           const PageContext& context, PageOutcome& outcome);
  // Both are in: the held suggestions become rows, through the seen set and the filter.
  void merge_suggestions(QueryKey key, const PageContext& context, PageOutcome& outcome);
  bool suggestion_waiting(bool walk) const;
  // Where failures of this kind of request are gathered to tell an outage: one set while
  // pages and suggestions go to one host.
  std::set<std::string>& trouble_for(bool suggestion);
  // Keywords of the walk (or of the expansion) whose suggestions are asked for and not yet
  // answered: the crawl does not complete, nor the pass end, before they are.
  bool suggestions_open(bool walk) const;
  // The seed's page (and, with suggestions on, its suggestions) are in: a seed that brought no
  // row ends the crawl.
  void seed_settled(std::string_view seed);
  // Pauses the walk and the expansion (or goes on pausing them) for `why`.
  void start_pause(PauseReason why);
  void complete(std::string_view seed, bool share_on, CrawlEnd why);
  bool paused();
  bool retry_next(bool walk, bool waiting_too);
  // Puts the request back, unspent, and pauses (or goes on pausing) the walk and expansion.
  void hold(const Tmyhttpget& request, PauseReason why);
  // A failure that, with another keyword's since the last answer, tells an outage: the request
  // is held and the crawl pauses.
  bool held_for_outage(const Tmyhttpget& request, const PageReply& reply);
  void failed(const Tmyhttpget& request, const PageReply& reply, const PageContext& context,
              PageOutcome& outcome);
  bool running() const { return end_ == CrawlEnd::running; }
  bool last_row_settled() const;
  bool is_done(std::int32_t serial) const;
  void mark_done(std::int32_t serial);
  void journal_page(const Tmyhttpget& request, const PageOutcome& outcome);
  void journal_positions();
  // Runs `write` on the journal and hands the records to the system; a failure ends it.
  void journaled(const std::function<void(JournalWriter&)>& write);

  CrawlHost& host_;
  std::string baiduhost_;
  Clock clock_;
  KeywordTable table_;
  std::string seed_url_;
  std::deque<Tmyhttpget> retries_;
  std::unordered_map<std::int32_t, int> row_failures_;  // by serial
  std::set<std::int32_t> given_up_;                     // serials
  // Rows whose page was read, by serial: the walk never asks for them again, and the crawl
  // completes when the last row is one (pages since 2024 show no figure to wait for).
  std::vector<bool> done_;
  // The row the walk asked for while it stood on the last row; asked once, not on every tick.
  std::int32_t walk_requested_ = 0;
  std::int64_t paused_until_ = 0;
  int next_pause_seconds_ = kFirstPauseSeconds;
  PauseReason pause_reason_ = PauseReason::verification;
  // Addresses whose requests failed as if the service were in trouble (no answer, 5xx, 429)
  // since the last answer that was a page: two different ones mean it is out of reach.
  std::set<std::string> trouble_urls_;
  std::set<std::string> suggestion_trouble_urls_;  // when suggestions go to a host of their own
  // Answers (pages and failures) to this run's requests so far.
  std::uint64_t answers_ = 0;
  std::int64_t dropped_ = 0;
  CrawlEnd end_ = CrawlEnd::idle;
  // Page requests made by this run; a tick that made none may make a suggestion retry that
  // waits for another answer.
  std::uint64_t page_requests_ = 0;
  // Expansion pages asked for and not yet answered: the pass ends only when none is out, so
  // that one failing after it would have ended is still made again.
  std::int32_t suffix_pages_out_ = 0;

  // Suggestions. Each keyword's suggestions are merged right after its page's related
  // searches: an answer that comes before the page is held until the page is read (or given
  // up), so the table's order does not hang on which of the two answers comes first.
  bool suggest_ = false;
  SuggestionSource suggestion_source_;
  std::deque<Tmyhttpget> suggestions_;  // to be made, new ones and retries
  struct SuggestionSlot {
    bool page_settled = false;
    bool answered = false;
    bool got = false;  // answered with keywords (possibly none), not given up
    std::vector<std::string> held;
  };
  // The keywords whose suggestions are asked for and not yet merged.
  std::map<QueryKey, SuggestionSlot> slots_;
  // The keywords whose suggestions were asked for in this crawl: rows by serial (the seed at
  // 0), expansion queries by suffix index.
  std::vector<bool> asked_rows_;
  std::vector<bool> asked_suffixes_;
  std::int32_t suggestions_given_up_ = 0;
  // What the seed brought, page and suggestions, for the reason a crawl without rows ends.
  bool seed_page_settled_ = false;
  bool seed_page_failed_ = false;
  std::int32_t seed_read_ = 0;
  std::int32_t seed_filtered_ = 0;

  std::unique_ptr<JournalWriter> journal_;
  std::optional<std::string> journal_error_;
};

}  // namespace vantorel
