#include "mining/core/crawl.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "mining/core/suffix_table.h"
#include "mining/core/trim_memory.h"
#include "text/case_fold.h"

namespace vantorel {
namespace {

constexpr std::int32_t kLastSuffix = static_cast<std::int32_t>(kSuffixCount) - 1;

// The expansion's query: the seed, one blank and the suffix at `index`.
std::string suffix_query(std::string_view seed, std::int32_t index) {
  std::string query(seed);
  query.push_back(' ');
  query.append(suffix_table()[static_cast<std::size_t>(index)]);
  return query;
}

CrawlStatus querying(std::string keyword) {
  CrawlStatus status;
  status.kind = CrawlStatus::Kind::querying;
  status.keyword = std::move(keyword);
  return status;
}

CrawlStatus ended(CrawlEnd why, std::int32_t failed_rows = 0) {
  CrawlStatus status;
  status.kind = CrawlStatus::Kind::ended;
  status.end = why;
  status.failed_rows = failed_rows;
  return status;
}

}  // namespace

Crawl::Crawl(CrawlHost& host, std::string baiduhost, Clock clock)
    : host_(host), baiduhost_(std::move(baiduhost)), frontier_(host, std::move(clock)) {
  // Before the first Start, pages handed in are read as the default settings would.
  sources_ = make_sources(SourceSetup{baiduhost_, {}, settings_});
  frontier_.begin(sources_, generation, first_pause_seconds);
  frontier_.end();
}

std::int64_t Crawl::steady_milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Crawl::unsubscribe(CrawlObserver& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void Crawl::set_status(CrawlStatus status) {
  if (status == status_) return;
  status_ = std::move(status);
  tell([&](CrawlObserver& o) { o.status_changed(status_); });
}

void Crawl::moved() {
  tell([&](CrawlObserver& o) { o.positions_moved(walkindex, suffixround, suffixindex); });
}

std::size_t Crawl::suggestions_waiting() const {
  std::size_t waiting = 0;
  for (std::size_t s = 1; s < sources_.size(); ++s) waiting += frontier_.waiting(s);
  return waiting;
}

bool Crawl::is_done(std::int32_t serial) const {
  return serial > 0 && static_cast<std::size_t>(serial) < done_.size() &&
         done_[static_cast<std::size_t>(serial)];
}

void Crawl::mark_done(std::int32_t serial) {
  if (serial <= 0) return;
  const auto at = static_cast<std::size_t>(serial);
  if (at >= done_.size()) done_.resize(std::max(at + 1, done_.size() * 2));
  done_[at] = true;
}

void Crawl::begin_run(const CrawlSettings& settings) {
  settings_ = settings;
  walk_period = settings.delay;
  expansion_period = 2 * settings.delay;
  ++generation;
  sources_ = make_sources(SourceSetup{baiduhost_, suggesthost_, settings}, extra_sources_);
  frontier_.begin(sources_, generation, first_pause_seconds);
  join_.clear();
  merged_before_.clear();
  given_up_.clear();
  done_.clear();
  walk_requested_ = 0;
  walk_settled_ = false;
  catching_up_ = false;
  dropped_ = 0;
  suggestions_given_up_ = 0;
  seed_page_failed_ = false;
  seed_read_ = seed_filtered_ = 0;
  end_ = CrawlEnd::running;
  table_.origin_seed = settings.seed;
}

void Crawl::ask(QueryKey key, std::string_view keyword, std::string tag, bool page) {
  std::vector<bool> asked(sources_.size(), true);
  if (!page && !asked.empty()) asked[0] = false;
  for (std::size_t s = 1; s < sources_.size(); ++s) {
    asked[s] = merged_before_.count({key, sources_[s]->origin()}) == 0;
  }
  join_.expect(key, asked);
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    if (asked[s]) frontier_.ask(key, s, keyword, s == 0 ? std::move(tag) : kNoRowTag, s == 0);
  }
}

std::string Crawl::start(std::string_view seed, int delay, bool expansion, bool filter,
                         bool suggest) {
  std::string lowered = fold_case(seed, FoldWidth::ascii);
  table_.remove_all_rows();
  table_.rowserial = 0;
  walkindex = 0;
  suffixround = 1;
  suffixindex = 1;
  table_.querydone = 0;
  begin_run(CrawlSettings{lowered, delay, expansion, filter, suggest});
  tell([&](CrawlObserver& o) { o.started(settings_); });
  ask(QueryKey{}, lowered, kNoRowTag);
  send_others(true, true);
  walk_timer_on = true;
  expansion_timer_on = expansion;
  start_enabled = false;
  return lowered;
}

void Crawl::resume(const JournalReplay& replay) {
  walkindex = replay.walkindex;
  suffixround = replay.suffixround;
  suffixindex = replay.suffixindex;
  begin_run(replay.settings);
  for (const std::int32_t serial : replay.handled_rows) mark_done(serial);
  for (const QueryKey key : replay.handled_suggestions) {
    merged_before_.insert({key, RowSource::suggestion});
  }
  // What the journal left unanswered is asked again, each keyword's answers joined as before:
  // pages first, in the order they were first asked.
  std::map<QueryKey, std::vector<bool>> awaited;
  auto await = [&](QueryKey key, std::size_t source) {
    std::vector<bool>& asked = awaited[key];
    asked.resize(sources_.size());
    if (source < asked.size()) asked[source] = true;
  };
  auto page_again = [&](QueryKey key, std::string_view keyword, std::string tag) {
    Tmyhttpget request{
        sources_[0]->address(keyword), std::move(tag), generation, key.serial, 1, key.suffix};
    frontier_.queue(std::move(request));
    await(key, 0);
  };
  const std::string& seed = replay.settings.seed;
  if (!replay.seed_handled) page_again(QueryKey{}, seed, kNoRowTag);
  for (const std::int32_t serial : replay.unhandled_rows) {
    const std::int32_t row = table_.index_of_serial(serial);
    if (row >= 0) page_again(QueryKey{serial, 0}, table_.keyword(row), std::to_string(row));
  }
  for (const std::int32_t index : replay.unhandled_suffixes) {
    page_again(QueryKey{0, index}, suffix_query(seed, index), kNoRowTag);
  }
  for (std::size_t s = 1; s < sources_.size(); ++s) {
    if (sources_[s]->origin() != RowSource::suggestion) continue;
    for (const QueryKey key : replay.unhandled_suggestions) {
      std::string keyword = key.is_seed()    ? seed
                            : key.suffix > 0 ? suffix_query(seed, key.suffix)
                                             : std::string();
      if (key.serial > 0) {
        const std::int32_t row = table_.index_of_serial(key.serial);
        if (row < 0) continue;
        keyword = table_.keyword(row);
      }
      frontier_.ask(key, s, keyword, kNoRowTag);
      await(key, s);
    }
  }
  for (auto& [key, asked] : awaited) join_.expect(key, asked);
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
  set_status(replay.complete ? ended(CrawlEnd::completed) : querying({}));
  progress = compute_progress(table_.row_count(), walkindex);
}

void Crawl::restored(const JournalReplay& replay) {
  table_.querydone = 1;
  end_ = CrawlEnd::completed;
  settings_ = replay.settings;
  table_.origin_seed = replay.settings.seed;
  walkindex = replay.walkindex;
  suffixround = replay.suffixround;
  suffixindex = replay.suffixindex;
  ++generation;
  progress = compute_progress(table_.row_count(), walkindex);
}

void Crawl::delete_row(std::int32_t row) {
  const std::int32_t serial = table_.row(row).serial;
  table_.delete_row(row);
  tell([&](CrawlObserver& o) { o.row_deleted(serial); });
}

void Crawl::rows_reordered() {
  tell([](CrawlObserver& o) { o.rows_reordered(); });
}

bool Crawl::paused() {
  if (!frontier_.paused()) return false;
  CrawlStatus status;
  status.kind = CrawlStatus::Kind::paused;
  status.pause = frontier_.pause_reason();
  status.seconds = frontier_.pause_seconds_left();
  set_status(std::move(status));
  return true;
}

bool Crawl::send_page_next(bool walk, bool waiting_too) {
  return frontier_.send_next(walk, 0, waiting_too, [this](Tmyhttpget& request) {
    if (request.serial <= 0) return true;
    const std::int32_t row = table_.index_of_serial(request.serial);
    if (row < 0 || is_done(request.serial)) return false;  // gone, or read by another request
    request.tagstr = std::to_string(row);
    set_status(querying(table_.keyword(row)));
    return true;
  });
}

// A tick makes at most one request per source, so asking other sources never speeds up the
// page requests the service sees.
void Crawl::send_others(bool walk, bool waiting_too) {
  for (std::size_t s = 1; s < sources_.size(); ++s) {
    if (!frontier_.send_next(walk, s, false, {}) && waiting_too) {
      frontier_.send_next(walk, s, true, {});
    }
  }
}

void Crawl::walk_tick(std::string_view seed, bool share_on) {
  if (paused()) return;
  const std::uint64_t made = frontier_.sent(0);
  walk_step(seed, share_on);
  if (running()) send_others(true, frontier_.sent(0) == made);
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
  if (serial != walk_requested_ && !is_done(serial)) {
    // A full pool holds the walk where it is; a later tick makes the request.
    if (!frontier_.can_send()) return;
    ask(QueryKey{serial, 0}, table_.keyword(walkindex), std::to_string(walkindex));
    walk_requested_ = serial;
  } else if (walkindex == rows - 1) {
    // Nothing new to ask: a retry that waited goes now, or the probe of an outage.
    if (send_page_next(true, true)) return;
    if (frontier_.needs_probe()) return frontier_.send_home_probe();
  }
  if (walkindex != rows - 1) ++walkindex;
  moved();
  set_status(querying(table_.keyword(walkindex)));
  trimmemory();
  // Complete once the last row is settled and nothing of the walk or the expansion is still
  // to come: a row whose retry is on its way still brings its rows.
  const std::int32_t last = table_.row(rows - 1).serial;
  walk_settled_ = (is_done(last) || given_up_.count(last) > 0) && !frontier_.outstanding(true);
  if (walk_settled_ && !frontier_.outstanding(false)) complete(seed, share_on, CrawlEnd::completed);
}

void Crawl::complete(std::string_view seed, bool share_on, CrawlEnd why) {
  table_.querydone = 1;
  tell([](CrawlObserver& o) { o.completed(); });
  end_ = why;
  frontier_.end();
  const std::int32_t lost = failed();
  // An incomplete table is not shared.
  if (lost == 0 && share_on && table_.row_count() - 1 > 500) host_.share(table_, seed);
  walk_timer_on = false;
  expansion_timer_on = false;
  start_enabled = true;
  set_status(ended(why, lost));
}

void Crawl::expansion_tick(std::string_view seed) {
  if (paused()) return;
  const std::uint64_t made = frontier_.sent(0);
  expansion_step(seed);
  if (running()) send_others(false, frontier_.sent(0) == made);
}

void Crawl::expansion_step(std::string_view seed) {
  if (send_page_next(false, false)) return;
  if (!caught_up()) {
    send_page_next(false, true);
    return;
  }
  const std::int32_t rows = table_.row_count();
  if (rows == 0 || rows - 1 < suffixround) return;
  // A walk at its end cuts the pass short: what it asked is still answered, nothing new.
  if (suffixindex >= kLastSuffix || walk_settled_) {
    // The pass ends once its requests are all answered, so one still on its way that fails
    // is made again by this timer.
    if (send_page_next(false, true) || frontier_.outstanding(false) || walk_settled_) return;
    suffixindex = 1;
    ++suffixround;
    expansion_timer_on = false;
    CrawlStatus status;
    status.kind = CrawlStatus::Kind::expanded;
    set_status(std::move(status));
    return;
  }
  if (!frontier_.can_send()) return;
  ++suffixindex;
  const std::string query = suffix_query(seed, suffixindex);
  ask(QueryKey{0, suffixindex}, query, kNoRowTag);
  moved();
  CrawlStatus status;
  status.kind = CrawlStatus::Kind::expanding;
  status.keyword = query;
  set_status(std::move(status));
}

void Crawl::stop() {
  walk_timer_on = false;
  expansion_timer_on = false;
  frontier_.end();
  end_ = CrawlEnd::stopped;
  start_enabled = true;
  set_status(ended(CrawlEnd::stopped));
}

void Crawl::change_delay(int position) {
  walk_period = position;
  expansion_period = 2 * position;
}

void Crawl::seed_settled(std::string_view seed) {
  if (!walk_timer_on || table_.row_count() > 0 || join_.open(QueryKey{})) return;
  complete(seed, false,
           seed_page_failed_ && seed_read_ == 0 ? CrawlEnd::seed_failed
           : seed_read_ == 0                    ? CrawlEnd::no_related
           : seed_filtered_ == seed_read_       ? CrawlEnd::filtered
                                                : CrawlEnd::nothing_new);
}

void Crawl::merge(QueryKey key, KeywordJoin::Answer answer, const PageContext& context,
                  PageOutcome& outcome) {
  RowOrigin origin{sources_[answer.source]->origin(), key.suffix > 0 ? -key.suffix : key.serial, 1};
  if (answer.source == 0 && key.suffix > 0) origin.source = RowSource::expansion;
  if (key.serial > 0) {
    const std::int32_t parent = table_.index_of_serial(key.serial);
    const std::int32_t depth = parent < 0 ? 0 : table_.origin(parent).depth;
    origin.depth = depth > 0 ? depth + 1 : 0;
  }
  std::int32_t filtered = 0;
  const std::int32_t added = merge_keywords(answer.keywords, table_, context, &filtered, origin);
  for (std::int32_t row = table_.row_count() - added; row < table_.row_count(); ++row) {
    tell([&](CrawlObserver& o) { o.row_added(row); });
  }
  outcome.rows_added += added;
  if (answer.source == 0) {
    outcome.keywords_filtered += filtered;
    if (outcome.counted_row >= 0) tell([&](CrawlObserver& o) { o.count_set(outcome.counted_row); });
    if (key.suffix > 0) {
      tell([&](CrawlObserver& o) { o.suffix_handled(suffixround, key.suffix); });
    } else {
      tell([&](CrawlObserver& o) { o.row_handled(key.serial); });
    }
  } else if (answer.got) {
    // Given up, they are asked again when the crawl goes on from the journal.
    tell([&](CrawlObserver& o) { o.answer_merged(key, sources_[answer.source]->origin()); });
  }
  if (key.is_seed()) {
    seed_read_ += static_cast<std::int32_t>(answer.keywords.size());
    seed_filtered_ += filtered;
  }
}

void Crawl::settle(const Tmyhttpget& request, std::vector<std::string> keywords, bool got,
                   const PageContext& context, PageOutcome& outcome) {
  const QueryKey key = key_of(request);
  for (KeywordJoin::Answer& answer :
       join_.settle(key, KeywordJoin::Answer{request.source, std::move(keywords), got})) {
    // A page given up brings nothing, and is asked again when the crawl goes on from its
    // journal; the answers after it merge.
    if (answer.source == 0 && !answer.got) continue;
    merge(key, std::move(answer), context, outcome);
  }
  outcome.progress = compute_progress(table_.row_count(), walkindex);
  progress = outcome.progress;
  if (key.is_seed()) seed_settled(context.seed);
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
    case Frontier::Verdict::retry:
      return outcome;
    case Frontier::Verdict::held:
      paused();
      return outcome;
    case Frontier::Verdict::given_up:
      if (request.source == 0 && request.serial > 0 && request.suffix == 0) {
        given_up_.insert(request.serial);
      } else if (request.suggestion) {
        ++suggestions_given_up_;
      }
      [[fallthrough]];
    case Frontier::Verdict::dropped:
      // Without the seed's page (nor other answers) the crawl has nothing to walk.
      if (request.source == 0 && key_of(request).is_seed()) seed_page_failed_ = true;
      settle(request, {}, false, context, outcome);
      return outcome;
    case Frontier::Verdict::read:
      break;
  }
  SourceReading& reading = judged.reading;
  outcome.keywords_read = static_cast<std::int32_t>(reading.keywords.size());
  if (request.source == 0) {
    outcome.keywords_dropped = reading.dropped;
    dropped_ += reading.dropped;
    if (request.tagstr != kNoRowTag) {
      if (reading.count) {
        outcome.counted_row = requested_row(request, table_);
        if (outcome.counted_row >= 0) table_.set_count(outcome.counted_row, *reading.count);
      }
      mark_done(request.serial);
      given_up_.erase(request.serial);
    }
  }
  settle(request, std::move(reading.keywords), true, context, outcome);
  return outcome;
}

}  // namespace vantorel
