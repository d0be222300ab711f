#include "mining/core/answer_merge.h"

#include <algorithm>

namespace vantorel {

void AnswerMerge::begin(const KeywordSources& sources, const WalkLimits& limits) {
  sources_ = &sources;
  limits_ = MergeLimits(limits);
  primary_ = 0;
  join_.clear();
  merged_before_.clear();
  done_.clear();
  given_up_.clear();
  dropped_ = 0;
  suggestions_given_up_ = 0;
  seed_page_settled_ = seed_page_failed_ = false;
  seed_read_ = seed_filtered_ = 0;
}

bool AnswerMerge::is_done(std::int32_t serial) const {
  return serial > 0 && static_cast<std::size_t>(serial) < done_.size() &&
         done_[static_cast<std::size_t>(serial)];
}

void AnswerMerge::mark_done(std::int32_t serial) {
  if (serial <= 0) return;
  const auto at = static_cast<std::size_t>(serial);
  if (at >= done_.size()) done_.resize(std::max(at + 1, done_.size() * 2));
  done_[at] = true;
}

std::optional<CrawlEnd> AnswerMerge::seed_end() const {
  if (table_.row_count() > 0 || !seed_page_settled_ || join_.open(QueryKey{})) {
    return std::nullopt;
  }
  if (seed_page_failed_ && seed_read_ == 0) return CrawlEnd::seed_failed;
  if (seed_read_ == 0) return CrawlEnd::no_related;
  return seed_filtered_ == seed_read_ ? CrawlEnd::filtered : CrawlEnd::nothing_new;
}

void AnswerMerge::read(const Tmyhttpget& request, SourceReading reading, const PageContext& context,
                       std::int32_t suffixround, PageOutcome& outcome) {
  outcome.keywords_read = static_cast<std::int32_t>(reading.keywords.size());
  if (request.source == primary_ && key_of(request).is_seed()) seed_page_settled_ = true;
  outcome.keywords_dropped = reading.dropped;
  dropped_ += reading.dropped;
  if (request.source == primary_) {
    if (request.tagstr != kNoRowTag && reading.count) {
      outcome.counted_row = requested_row(request, table_);
      if (outcome.counted_row >= 0) table_.set_count(outcome.counted_row, *reading.count);
    }
    if (request.serial > 0 && request.suffix == 0) {
      mark_done(request.serial);
      given_up_.erase(request.serial);
    }
  }
  settle(request, KeywordJoin::Answer{request.source, std::move(reading.keywords), true}, context,
         suffixround, outcome);
}

void AnswerMerge::given_up(const Tmyhttpget& request, bool spent, const PageContext& context,
                           std::int32_t suffixround, PageOutcome& outcome) {
  if (spent && request.source == primary_ && request.serial > 0 && request.suffix == 0) {
    given_up_.insert(request.serial);
  } else if (spent && request.suggestion) {
    ++suggestions_given_up_;
  }
  // Without the seed's page (nor other answers) the crawl has nothing to walk.
  if (request.source == primary_ && key_of(request).is_seed()) {
    seed_page_settled_ = seed_page_failed_ = true;
  }
  settle(request, KeywordJoin::Answer{request.source, {}, false}, context, suffixround, outcome);
  // A page still on its way when pages were left: its row is read once its other answers are.
  if (request.source != primary_ && primary_ != 0) read_when_answered(key_of(request));
}

void AnswerMerge::leave_source(std::size_t source, std::size_t primary,
                               const std::vector<Tmyhttpget>& dropped, const PageContext& context,
                               std::int32_t suffixround, PageOutcome& outcome) {
  primary_ = primary;
  // Keywords whose page will not come: their other answers merge now, and a row whose other
  // answers are all in is read.
  for (const Tmyhttpget& request : dropped) {
    const QueryKey key = key_of(request);
    merge_ready(key, join_.release(key, source), context, suffixround, outcome);
    read_when_answered(key);
  }
}

void AnswerMerge::read_when_answered(QueryKey key) {
  if (!join_.open(key) && key.serial > 0 && key.suffix == 0) mark_done(key.serial);
}

void AnswerMerge::blocked(const Tmyhttpget& request, const PageContext& context,
                          std::int32_t suffixround, PageOutcome& outcome) {
  if (request.source != 0) return;
  merge_ready(key_of(request), join_.release(key_of(request), 0), context, suffixround, outcome);
}

void AnswerMerge::settle(const Tmyhttpget& request, KeywordJoin::Answer answer,
                         const PageContext& context, std::int32_t suffixround,
                         PageOutcome& outcome) {
  const QueryKey key = key_of(request);
  merge_ready(key, join_.settle(key, std::move(answer)), context, suffixround, outcome);
}

void AnswerMerge::merge_ready(QueryKey key, std::vector<KeywordJoin::Answer> answers,
                              const PageContext& context, std::int32_t suffixround,
                              PageOutcome& outcome) {
  for (KeywordJoin::Answer& ready : answers) {
    // A page given up brings nothing, and is asked again when the crawl goes on from its
    // journal; the answers after it merge.
    if (ready.source == primary_ && !ready.got) continue;
    merge(key, std::move(ready), context, suffixround, outcome);
  }
  outcome.progress = compute_progress(table_.row_count(), context.walkindex);
}

void AnswerMerge::merge(QueryKey key, KeywordJoin::Answer answer, const PageContext& context,
                        std::int32_t suffixround, PageOutcome& outcome) {
  const RowSource source = (*sources_)[answer.source]->origin();
  std::int32_t filtered = 0;
  const std::int32_t added = merge_keywords(answer.keywords, table_, context, &filtered,
                                            answer_origin(table_, key, source), &limits_);
  for (std::int32_t row = table_.row_count() - added; row < table_.row_count(); ++row) {
    observers_.tell([&](CrawlObserver& o) { o.row_added(row); });
  }
  outcome.rows_added += added;
  if (answer.source == primary_) {
    outcome.keywords_filtered += filtered;
    if (outcome.counted_row >= 0) {
      observers_.tell([&](CrawlObserver& o) { o.count_set(outcome.counted_row); });
    }
    if (key.suffix > 0) {
      observers_.tell([&](CrawlObserver& o) { o.suffix_handled(suffixround, key.suffix); });
    } else {
      observers_.tell([&](CrawlObserver& o) { o.row_handled(key.serial); });
    }
  } else if (answer.got) {
    // Given up, they are asked again when the crawl goes on from the journal.
    observers_.tell([&](CrawlObserver& o) { o.answer_merged(key, source); });
  }
  if (key.is_seed()) {
    seed_read_ += static_cast<std::int32_t>(answer.keywords.size());
    seed_filtered_ += filtered;
  }
}

}  // namespace vantorel
