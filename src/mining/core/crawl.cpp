#include "mining/core/crawl.h"

#include <chrono>
#include <map>
#include <utility>

#include "mining/core/resume_plan.h"
#include "mining/core/suffix_table.h"
#include "mining/core/table_sort.h"
#include "mining/core/trim_memory.h"
#include "text/case_fold.h"

namespace vantorel {
namespace {

constexpr std::int32_t kLastSuffix = static_cast<std::int32_t>(kSuffixCount) - 1;

}  // namespace

Crawl::Crawl(CrawlHost& host, std::string baiduhost, Clock clock)
    : host_(host), baiduhost_(std::move(baiduhost)), frontier_(host, std::move(clock)) {
  // Before the first Start, pages handed in are read as the default settings would.
  sources_ = make_sources(SourceSetup{baiduhost_, {}, settings_});
  frontier_.begin(sources_, generation, first_pause_seconds);
  frontier_.end();
  merge_.begin(sources_);
}

// A steady clock keeps a pause at its length when the system time is changed.
std::int64_t Crawl::steady_milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Crawl::set_status(CrawlStatus status) {
  if (status == status_) return;
  status_ = std::move(status);
  observers_.tell([&](CrawlObserver& o) { o.status_changed(status_); });
}

CrawlStatus Crawl::asking(CrawlStatus::Kind kind, std::string keyword) const {
  CrawlStatus status = CrawlStatus::of(kind, std::move(keyword));
  status.pace = frontier_.pace();
  status.pages_left = pages_left_;
  return status;
}

void Crawl::moved() {
  observers_.tell(
      [&](CrawlObserver& o) { o.positions_moved(walkindex, suffixround, suffixindex); });
}

Crawl::Requests Crawl::suggestion_requests() const {
  Requests requests;
  for (std::size_t s = 1; s < sources_.size(); ++s) {
    requests.asked += frontier_.sent(s);
    requests.answered += frontier_.answered(s);
  }
  return requests;
}

std::size_t Crawl::suggestions_waiting() const {
  std::size_t waiting = 0;
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    if (s != primary_) waiting += frontier_.waiting(s);
  }
  return waiting;
}

void Crawl::begin_run(const CrawlSettings& settings) {
  settings_ = settings;
  walk_period = settings.delay;
  expansion_period = 2 * settings.delay;
  ++generation;
  sources_ = make_sources(SourceSetup{baiduhost_, suggesthost_, settings}, extra_sources_);
  frontier_.begin(sources_, generation, first_pause_seconds);
  merge_.begin(sources_, settings.limits);
  walk_requested_ = 0;
  walk_settled_ = catching_up_ = pages_left_ = awaiting_user_ = false;
  primary_ = 0;
  end_ = CrawlEnd::running;
  table_.origin_seed = settings.seed;
}

bool Crawl::answers_could_add_rows(QueryKey key) const {
  const WalkLimits& limits = settings_.limits;
  if (rows_full()) return false;
  // Depth 0 is unknown, which no limit bounds.
  return limits.max_depth <= 0 ||
         answer_origin(table_, key, RowSource::suggestion).depth <= limits.max_depth;
}

void Crawl::ask(QueryKey key, std::string_view keyword, std::string tag) {
  std::vector<bool> asked(sources_.size(), true);
  const bool could_add = answers_could_add_rows(key);
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    // Results pages are left once they keep being blocked.
    if (s != primary_) {
      asked[s] = could_add && !merge_.was_merged_before(key, sources_[s]->origin());
    }
    if (pages_left_ && s == 0) asked[s] = false;
  }
  merge_.expect(key, asked);
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    if (!asked[s]) continue;
    const bool primary = s == primary_;
    frontier_.ask(key, s, keyword, primary ? std::move(tag) : kNoRowTag,
                  primary && !frontier_.visiting());
  }
}

bool Crawl::leave_results_pages() {
  if (pages_left_ || !running() || sources_.empty() ||
      sources_[0]->origin() != RowSource::related) {
    return false;
  }
  const std::size_t suggestions = source_index(sources_, RowSource::suggestion);
  if (suggestions == sources_.size()) return false;
  pages_left_ = true;
  primary_ = suggestions;
  PageOutcome outcome;
  merge_.leave_source(0, primary_, frontier_.leave(0),
                      PageContext{settings_.filter, settings_.seed, walkindex, generation},
                      suffixround, outcome);
  progress = compute_progress(table_.row_count(), walkindex);
  set_status(asking(CrawlStatus::Kind::querying, {}));
  return true;
}

std::string Crawl::start(std::string_view seed, int delay, bool expansion, bool filter,
                         bool suggest, bool suggest_only) {
  return start(CrawlSettings{std::string(seed), delay, expansion, filter, suggest, suggest_only});
}

std::string Crawl::start(const CrawlSettings& given) {
  std::string lowered = fold_case(given.seed, FoldWidth::ascii);
  table_.remove_all_rows();
  table_.rowserial = 0;
  walkindex = 0;
  suffixround = 1;
  suffixindex = 1;
  table_.querydone = 0;
  CrawlSettings settings = given;
  settings.seed = lowered;
  settings.suggest = given.suggest && !given.suggest_only;
  begin_run(settings);
  observers_.tell([&](CrawlObserver& o) { o.started(settings_); });
  frontier_.send_visit();
  ask(QueryKey{}, lowered, kNoRowTag);
  send_others(true, true);
  walk_timer_on = true;
  expansion_timer_on = settings.expansion;
  start_enabled = false;
  return lowered;
}

void Crawl::resume(const JournalReplay& replay) {
  walkindex = replay.walkindex;
  suffixround = replay.suffixround;
  suffixindex = replay.suffixindex;
  begin_run(replay.settings);
  // A stopped crawl that goes on (vantorel-cli's --resume) is a running one again.
  if (replay.stopped && !replay.complete) observers_.tell([](CrawlObserver& o) { o.resumed(); });
  for (const std::int32_t serial : replay.handled_rows) merge_.mark_done(serial);
  if (replay.seed_handled) merge_.seed_page_read();
  for (const QueryKey key : replay.handled_suggestions) {
    merge_.merged_before(key, RowSource::suggestion);
  }
  // What the journal left unanswered is asked again, each keyword's answers joined as before.
  std::map<QueryKey, std::vector<bool>> awaited;
  for (ResumeAsk& ask : resume_asks(replay, table_)) {
    const std::size_t source = ask.page ? 0 : source_index(sources_, RowSource::suggestion);
    if (source == sources_.size() || (source != primary_ && !answers_could_add_rows(ask.key))) {
      continue;
    }
    std::vector<bool>& asked = awaited[ask.key];
    asked.resize(sources_.size());
    asked[source] = true;
    frontier_.ask(ask.key, source, ask.keyword, std::move(ask.tag));
  }
  for (auto& [key, asked] : awaited) merge_.expect(key, asked);
  catching_up_ = !awaited.empty();
  walk_timer_on = !replay.complete;
  // One pass per Start, across resumes: it ended when the round moved on. A pass at its last
  // suffix still has its unanswered requests to make.
  expansion_timer_on = !replay.complete && replay.settings.expansion && suffixround == 1 &&
                       (suffixindex < kLastSuffix || frontier_.outstanding(false));
  start_enabled = replay.complete;
  if (replay.complete) {
    end_ = CrawlEnd::completed;
    frontier_.end();
  }
  set_status(replay.complete ? CrawlStatus::ended_for(CrawlEnd::completed)
                             : CrawlStatus::of(CrawlStatus::Kind::querying));
  progress = compute_progress(table_.row_count(), walkindex);
}

void Crawl::restored(const JournalReplay& replay) {
  // A completed crawl's table, or a stopped one's, which stays stopped until Start.
  table_.querydone = replay.complete ? 1 : 0;
  end_ = replay.complete ? CrawlEnd::completed : CrawlEnd::stopped;
  walk_timer_on = false;
  expansion_timer_on = false;
  start_enabled = true;
  settings_ = replay.settings;
  table_.origin_seed = replay.settings.seed;
  walkindex = replay.walkindex;
  suffixround = replay.suffixround;
  suffixindex = replay.suffixindex;
  ++generation;
  progress = compute_progress(table_.row_count(), walkindex);
  if (!replay.complete) set_status(CrawlStatus::ended_for(CrawlEnd::stopped));
}

void Crawl::delete_row(std::int32_t row) {
  const std::int32_t serial = table_.row(row).serial;
  table_.delete_row(row);
  observers_.tell([&](CrawlObserver& o) { o.row_deleted(serial); });
}

void Crawl::rows_reordered() {
  observers_.tell([](CrawlObserver& o) { o.rows_reordered(); });
}

bool Crawl::sort_rows(std::int32_t column) {
  if (!sortlist(table_, column, 1, true)) return false;
  observers_.tell([&](CrawlObserver& o) { o.rows_sorted(column); });
  return true;
}

bool Crawl::paused() {
  if (!frontier_.paused()) return false;
  CrawlStatus status =
      CrawlStatus::paused_for(frontier_.pause_reason(), frontier_.pause_seconds_left());
  status.pages_read = frontier_.record().pages_read;
  status.verification_pages = frontier_.record().verification_pages;
  set_status(std::move(status));
  return true;
}

bool Crawl::send_page_next(bool walk, bool waiting_too) {
  return frontier_.send_next(walk, primary_, waiting_too, [this](Tmyhttpget& request) {
    if (request.serial <= 0) return true;
    // Gone, or read by another request: dropped.
    const std::int32_t row = table_.index_of_serial(request.serial);
    if (row < 0 || merge_.is_done(request.serial)) return false;
    request.tagstr = std::to_string(row);
    set_status(asking(CrawlStatus::Kind::querying, table_.keyword(row)));
    return true;
  });
}

// A tick makes at most one request per source, so asking other sources never speeds up the
// page requests the service sees.
void Crawl::send_others(bool walk, bool waiting_too) {
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    if (s == primary_) continue;
    if (!frontier_.send_next(walk, s, false, {}) && waiting_too) {
      frontier_.send_next(walk, s, true, {});
    }
  }
}

void Crawl::await_user(bool waiting) {
  if (!running() || waiting == awaiting_user_) return;
  awaiting_user_ = waiting;
  if (waiting) set_status(CrawlStatus::of(CrawlStatus::Kind::verifying));
}

void Crawl::walk_tick(std::string_view seed, bool share_on) {
  if (awaiting_user_ || paused() || !frontier_.pace_allows(true)) return;
  const std::uint64_t made = frontier_.sent(primary_);
  walk_step(seed, share_on);
  if (running()) send_others(true, frontier_.sent(primary_) == made);
}

bool Crawl::caught_up() {
  // What a resumed journal left unanswered is answered before anything new is asked, so its
  // answers merge where they would have.
  if (catching_up_ && !frontier_.outstanding(true) && !frontier_.outstanding(false)) {
    catching_up_ = false;
  }
  return !catching_up_;
}

void Crawl::walk_step(std::string_view seed, bool share_on) {
  if (frontier_.wants_visit()) frontier_.send_visit();
  if (frontier_.visiting()) return;
  if (frontier_.needs_home_probe()) return frontier_.send_home_probe();
  if (send_page_next(true, false)) return;
  if (!caught_up()) {
    send_page_next(true, true);
    return;
  }
  const std::int32_t rows = table_.row_count();
  if (rows == 0 || walkindex >= rows) {
    // Nothing to walk yet: a retry that waited (the seed's) goes now.
    if (!send_page_next(true, true)) frontier_.send_home_probe();
    return;
  }
  // The walk asked for the last row and stayed there; rows have come after it since.
  if (walkindex != rows - 1 && table_.row(walkindex).serial == walk_requested_) ++walkindex;
  const std::int32_t serial = table_.row(walkindex).serial;
  if (serial != walk_requested_ && !merge_.is_done(serial)) {
    // A full pool holds the walk where it is; a later tick makes the request.
    if (!frontier_.can_send_page()) return;
    ask(QueryKey{serial, 0}, table_.keyword(walkindex), std::to_string(walkindex));
    walk_requested_ = serial;
  } else if (walkindex == rows - 1) {
    // Nothing new to ask: a retry that waited goes now, or the probe of an outage.
    if (send_page_next(true, true)) return;
    if (frontier_.needs_probe()) return frontier_.send_home_probe();
  }
  if (walkindex != rows - 1) ++walkindex;
  moved();
  set_status(asking(CrawlStatus::Kind::querying, table_.keyword(walkindex)));
  trimmemory();
  // Complete once the last row is settled and nothing of the walk or the expansion is still
  // to come: a row whose retry is on its way still brings its rows.
  const std::int32_t last = table_.row(rows - 1).serial;
  walk_settled_ = merge_.settled(last) && !frontier_.outstanding(true);
  if (walk_settled_ && !frontier_.outstanding(false)) complete(seed, share_on, CrawlEnd::completed);
}

void Crawl::complete(std::string_view seed, bool share_on, CrawlEnd why) {
  table_.querydone = 1;
  observers_.tell([](CrawlObserver& o) { o.completed(); });
  end_ = why;
  frontier_.end();
  const std::int32_t lost = failed();
  // An incomplete table is not shared.
  if (lost == 0 && share_on && table_.row_count() - 1 > 500) host_.share(table_, seed);
  walk_timer_on = false;
  expansion_timer_on = false;
  start_enabled = true;
  set_status(CrawlStatus::ended_for(why, lost));
}

void Crawl::expansion_tick(std::string_view seed) {
  if (awaiting_user_ || paused() || !frontier_.pace_allows(false)) return;
  const std::uint64_t made = frontier_.sent(primary_);
  expansion_step(seed);
  if (running()) send_others(false, frontier_.sent(primary_) == made);
}

void Crawl::expansion_step(std::string_view seed) {
  if (send_page_next(false, false)) return;
  if (!caught_up()) {
    send_page_next(false, true);
    return;
  }
  const std::int32_t rows = table_.row_count();
  if (rows == 0 || rows - 1 < suffixround) return;
  // A walk at its end, or a table as full as the limit allows, cuts the pass short: what it
  // asked is still answered, nothing new.
  if (suffixindex >= kLastSuffix || walk_settled_ || rows_full()) {
    // The pass ends once its requests are all answered, so one still on its way that fails
    // is made again by this timer.
    if (send_page_next(false, true) || frontier_.outstanding(false) || walk_settled_) return;
    suffixindex = 1;
    ++suffixround;
    expansion_timer_on = false;
    set_status(CrawlStatus::of(CrawlStatus::Kind::expanded));
    return;
  }
  if (!frontier_.can_send_page()) return;
  ++suffixindex;
  const std::string query = suffix_query(seed, suffixindex);
  ask(QueryKey{0, suffixindex}, query, kNoRowTag);
  moved();
  set_status(asking(CrawlStatus::Kind::expanding, query));
}

void Crawl::stop() {
  // With nothing running, Stop only says so: the table, its state and what Save allows stay.
  if (!running()) {
    set_status(CrawlStatus::ended_for(CrawlEnd::stopped));
    return;
  }
  walk_timer_on = false;
  expansion_timer_on = false;
  frontier_.end();
  end_ = CrawlEnd::stopped;
  awaiting_user_ = false;
  start_enabled = true;
  observers_.tell([](CrawlObserver& o) { o.stopped(); });
  set_status(CrawlStatus::ended_for(CrawlEnd::stopped));
}

void Crawl::change_delay(int position) {
  walk_period = position;
  expansion_period = 2 * position;
}

PageOutcome Crawl::page(const Tmyhttpget& request, PageReply reply, bool filter_on,
                        std::string_view seed) {
  PageOutcome outcome;
  if (request.generation != generation) {
    outcome.set_aside = true;
    return outcome;
  }
  Frontier::Judged judged = frontier_.answer(request, std::move(reply));
  outcome.failed = judged.failed;
  outcome.blocked = judged.blocked;
  const PageContext context{filter_on, seed, walkindex, generation};
  switch (judged.verdict) {
    case Frontier::Verdict::stale:
      // The home page visited for the session cookie: what waited for it goes now, as Start
      // would have sent it.
      if (request.serial < 0 && !request.probe && running()) send_page_next(true, false);
      outcome.set_aside = true;  // no page of the table's
      return outcome;
    case Frontier::Verdict::retry:
      return outcome;
    case Frontier::Verdict::held:
      paused();
      if (const std::optional<ServiceRefusal> why = frontier_.refusal_to_tell()) {
        observers_.tell([&](CrawlObserver& o) { o.service_refuses(*why); });
      }
      if (!judged.blocked) return outcome;
      merge_.blocked(request, context, suffixround, outcome);
      break;
    case Frontier::Verdict::given_up:
    case Frontier::Verdict::dropped:
      merge_.given_up(request, judged.verdict == Frontier::Verdict::given_up, context, suffixround,
                      outcome);
      break;
    case Frontier::Verdict::read:
      merge_.read(request, std::move(judged.reading), context, suffixround, outcome);
      break;
  }
  progress = outcome.progress;
  // A seed whose answers brought no row leaves nothing to walk: the crawl ends here.
  if (key_of(request).is_seed() && walk_timer_on) {
    if (const std::optional<CrawlEnd> why = merge_.seed_end()) complete(seed, false, *why);
  }
  return outcome;
}

}  // namespace vantorel
