// The crawl of the main window: Start, the walk, the expansion, completion, Stop and the delay
// change. Its keyword sources' requests are made by a frontier and their answers merged into
// the table by AnswerMerge; what changes is told to the subscribers (crawl_events.h). Time is
// injected: the window's timers (or a test, or the CLI's loop) call the ticks, a clock gives
// the time of pauses. All text is GBK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/answer_merge.h"
#include "mining/core/crawl_events.h"
#include "mining/core/crawl_status.h"
#include "mining/core/frontier.h"
#include "mining/core/journal.h"
#include "mining/core/keyword_table.h"
#include "mining/core/sources/source_registry.h"

namespace vantorel {

class Crawl {
 public:
  static constexpr int kMaxAttempts = Frontier::kMaxAttempts;
  static constexpr int kFirstPauseSeconds = Frontier::kFirstPauseSeconds;
  static constexpr int kMaxPauseSeconds = Frontier::kMaxPauseSeconds;
  using Clock = Frontier::Clock;
  using PauseReason = vantorel::PauseReason;

  Crawl(CrawlHost& host, std::string baiduhost, Clock clock = steady_milliseconds);

  // Where suggestions are asked: the script form on `suggesthost` when it is set.
  void set_suggest_host(std::string suggesthost) { suggesthost_ = std::move(suggesthost); }
  // Sources beside the registered ones, for the crawls started from now on (a test's own).
  void add_source(SourceMaker make) { extra_sources_.push_back(std::move(make)); }
  void subscribe(CrawlObserver& observer) { observers_.subscribe(observer); }
  void unsubscribe(CrawlObserver& observer) { observers_.unsubscribe(observer); }

  // Start (btn1Click): returns the seed with its ASCII capitals lower-cased, for the seed box.
  // `filter` (chk1 at Start) is only written to the journal; with `suggest` every keyword is
  // also asked for its suggestions.
  // With `suggest_only` the walk and the expansion ask the suggestions alone.
  std::string start(std::string_view seed, int delay, bool expansion, bool filter = true,
                    bool suggest = false, bool suggest_only = false);
  // The same with every setting, the walk's limits too (`settings.seed` as typed).
  std::string start(const CrawlSettings& settings);
  // Goes on with a crawl whose table was replayed from a journal into table(): first every
  // request the journal left unanswered, then the walk and the expansion from where they stood.
  void resume(const JournalReplay& replay);
  // A table replayed from a journal, taken as a finished crawl: completed (commands and Save
  // work on it) when the journal says so, otherwise stopped (Save works on it). Nothing is
  // asked until the next Start.
  void restored(const JournalReplay& replay);

  // The table commands that change rows outside a page: delete (N1Click), a new order given
  // row by row, and a sort by a column (lv1ColumnClick: sortlist's rule, ascending), which
  // returns whether the rows were sorted.
  void delete_row(std::int32_t row);
  void rows_reordered();
  bool sort_rows(std::int32_t column);
  // Walk tick (Timer1Timer): `seed` is the seed box's text now, `share_on` chk4.
  void walk_tick(std::string_view seed, bool share_on);
  // Expansion tick (tmr1Timer).
  void expansion_tick(std::string_view seed);
  void stop();
  // The user is passing a verification page in the browser window (true), or has passed it:
  // meanwhile the ticks ask nothing and the status says so, with no pause counting down.
  void await_user(bool waiting);
  bool awaiting_user() const { return awaiting_user_; }
  // Results pages keep being blocked: the crawl goes on by the suggestions alone (when they
  // are asked) and says so. False when it cannot.
  bool leave_results_pages();
  bool results_pages_left() const { return pages_left_; }
  // Delay change (TrackBar1Change): both periods.
  void change_delay(int position);
  // The page handler (getstr) for what came back for one of our requests, of any source.
  PageOutcome page(const Tmyhttpget& request, PageReply reply, bool filter_on,
                   std::string_view seed);
  PageOutcome page(const Tmyhttpget& request, std::string body, bool filter_on,
                   std::string_view seed) {
    return page(request, PageReply{true, std::move(body), {}}, filter_on, seed);
  }
  // The source that reads the answer of a request of this crawl's (not of the home page); it
  // may read it on any thread, before the answer reaches `page` (see PageReply::reading).
  std::shared_ptr<const KeywordSource> reader_of(const Tmyhttpget& request) const {
    if (request.generation != generation || request.serial < 0 || request.source >= sources_.size())
      return nullptr;
    return sources_[request.source];
  }

  KeywordTable& table() { return table_; }
  const KeywordTable& table() const { return table_; }
  const CrawlSettings& settings() const { return settings_; }
  const CrawlStatus& status() const { return status_; }
  CrawlEnd end() const { return end_; }
  // Seconds left of a pause; 0 when the crawl is not paused.
  int pause_seconds_left() const { return frontier_.pause_seconds_left(); }
  PauseReason pause_reason() const { return frontier_.pause_reason(); }
  // Rows given up after kMaxAttempts failed requests in this crawl.
  std::int32_t failed() const { return merge_.rows_given_up(); }
  // Keywords left out in this run: related searches past kRelatedLimit on a page, and texts
  // the service shortened ("..." or "…" at the end).
  std::int64_t dropped() const { return merge_.dropped(); }
  // Keywords an excluded word kept out of the table in this run, each counted once.
  std::int64_t excluded() const { return merge_.excluded(); }
  // The table holds as many rows as the crawl's limit allows.
  bool rows_full() const { return vantorel::rows_full(table_, settings_.limits); }
  // Page requests waiting to be made again; requests of the other sources waiting.
  std::size_t retries_waiting() const { return frontier_.waiting(0); }
  std::size_t suggestions_waiting() const;
  std::int32_t suggestions_failed() const { return merge_.suggestions_given_up(); }
  // Requests asked of the service and those answered with a page, in this crawl: of the
  // results pages (the service's home page included), and of the other sources (the
  // suggestions).
  struct Requests {
    std::uint64_t asked = 0;
    std::uint64_t answered = 0;
  };
  Requests page_requests() const { return {frontier_.sent(0), frontier_.answered(0)}; }
  Requests suggestion_requests() const;
  // Results pages read, verification pages met, pauses, and the pace.
  const Frontier::Record& record() const { return frontier_.record(); }
  int pace() const { return frontier_.pace(); }

  // Crawl variables.
  std::int32_t walkindex = 0;
  std::int32_t suffixround = 1;
  std::int32_t suffixindex = 1;
  // Counted up by every Start; requests carry it so answers of earlier crawls are set aside.
  std::uint32_t generation = 0;
  // The first pause after a blocked page; the CLI and tests may shorten it.
  int first_pause_seconds = kFirstPauseSeconds;
  // The timers and the Start button as the window mirrors them.
  bool walk_timer_on = false;
  bool expansion_timer_on = false;
  int walk_period = 200;
  int expansion_period = 500;
  bool start_enabled = true;
  Progress progress;

  static std::int64_t steady_milliseconds();

 private:
  void begin_run(const CrawlSettings& settings);
  // Asks every source for a keyword: the page's request goes now, the others' at this tick.
  void ask(QueryKey key, std::string_view keyword, std::string tag);
  // Whether an answer for the keyword could still add a row within the walk's limits: not
  // when its rows would stand deeper than the limit, nor once the table is full. A source
  // that only adds rows is not asked otherwise; the keyword's page still is, for its count.
  bool answers_could_add_rows(QueryKey key) const;
  bool send_page_next(bool walk, bool waiting_too);
  void send_others(bool walk, bool waiting_too);
  // A resumed crawl's journal left requests unanswered: they go before anything new.
  bool caught_up();
  void walk_step(std::string_view seed, bool share_on);
  void expansion_step(std::string_view seed);
  void complete(std::string_view seed, bool share_on, CrawlEnd why);
  bool paused();
  bool running() const { return end_ == CrawlEnd::running; }
  void set_status(CrawlStatus status);
  CrawlStatus asking(CrawlStatus::Kind kind, std::string keyword) const;
  void moved();

  CrawlHost& host_;
  std::string baiduhost_;
  std::string suggesthost_;
  CrawlObservers observers_;
  Frontier frontier_;
  KeywordSources sources_;
  std::vector<SourceMaker> extra_sources_;
  KeywordTable table_;
  AnswerMerge merge_{table_, observers_};
  CrawlSettings settings_;
  CrawlStatus status_;
  CrawlEnd end_ = CrawlEnd::idle;
  // The row the walk asked for while it stood on the last row; asked once, not on every tick.
  std::int32_t walk_requested_ = 0;
  // The walk has nothing left to ask: the crawl completes once the expansion's requests are in.
  bool walk_settled_ = false;
  bool catching_up_ = false;
  // The source whose answers read a keyword: the page, or the suggestions once pages are left.
  std::size_t primary_ = 0;
  bool pages_left_ = false;
  bool awaiting_user_ = false;
};

}  // namespace vantorel
