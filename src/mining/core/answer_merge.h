// The crawl's answers into its table: a keyword's answers joined in source order and merged
// through the seen set and the filter with their rows' origin, the page's count set, and what
// the crawl learns from them (rows read or given up, related searches dropped, what the seed
// brought). Every change is told to the crawl's subscribers.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mining/core/crawl_events.h"
#include "mining/core/crawl_status.h"
#include "mining/core/keyword_join.h"
#include "mining/core/keyword_table.h"
#include "mining/core/page_handler.h"
#include "mining/core/sources/keyword_source.h"

namespace vantorel {

class AnswerMerge {
 public:
  AnswerMerge(KeywordTable& table, const CrawlObservers& observers)
      : table_(table), observers_(observers) {}

  // A new run over `sources` (which outlive it), adding rows within `limits`.
  void begin(const KeywordSources& sources, const WalkLimits& limits = {});
  // The keyword is asked of the sources `asked` marks.
  void expect(QueryKey key, std::vector<bool> asked) { join_.expect(key, std::move(asked)); }
  // Answers a journal holds merged: the keyword is not asked that source again.
  void merged_before(QueryKey key, RowSource source) { merged_before_.insert({key, source}); }
  bool was_merged_before(QueryKey key, RowSource source) const {
    return merged_before_.count({key, source}) > 0;
  }

  // An answer read; `suffixround` is the expansion's pass, for an expansion page.
  void read(const Tmyhttpget& request, SourceReading reading, const PageContext& context,
            std::int32_t suffixround, PageOutcome& outcome);
  // A page answered by the verification page, to be asked again: the keyword's other answers
  // merge now, at the place the page would have, and the page when it comes.
  void blocked(const Tmyhttpget& request, const PageContext& context, std::int32_t suffixround,
               PageOutcome& outcome);
  // The crawl asks `source` no more (pages kept blocked): `primary` takes its place, and the
  // keywords of its `dropped` requests merge what they have.
  void leave_source(std::size_t source, std::size_t primary, const std::vector<Tmyhttpget>& dropped,
                    const PageContext& context, std::int32_t suffixround, PageOutcome& outcome);
  // An answer given up: after its attempts (`spent`), or failed after Stop or completion.
  void given_up(const Tmyhttpget& request, bool spent, const PageContext& context,
                std::int32_t suffixround, PageOutcome& outcome);

  // The seed's page was read by the run a journal holds.
  void seed_page_read() { seed_page_settled_ = true; }
  // A row's page was read (the walk never asks it again), or given up.
  bool is_done(std::int32_t serial) const;
  void mark_done(std::int32_t serial);
  bool settled(std::int32_t serial) const { return is_done(serial) || given_up_.count(serial); }
  std::int32_t rows_given_up() const { return static_cast<std::int32_t>(given_up_.size()); }
  std::int32_t suggestions_given_up() const { return suggestions_given_up_; }
  std::int64_t dropped() const { return dropped_; }
  // Keywords an excluded word kept out of the table in this run, each once.
  std::int64_t excluded() const { return static_cast<std::int64_t>(limits_.kept_out.size()); }
  // Once every answer of the seed is in: why a crawl whose table is still empty ends.
  std::optional<CrawlEnd> seed_end() const;

 private:
  void settle(const Tmyhttpget& request, KeywordJoin::Answer answer, const PageContext& context,
              std::int32_t suffixround, PageOutcome& outcome);
  // A row whose page was left is read once its other answers are all in.
  void read_when_answered(QueryKey key);
  void merge_ready(QueryKey key, std::vector<KeywordJoin::Answer> ready, const PageContext& context,
                   std::int32_t suffixround, PageOutcome& outcome);
  void merge(QueryKey key, KeywordJoin::Answer answer, const PageContext& context,
             std::int32_t suffixround, PageOutcome& outcome);

  KeywordTable& table_;
  const CrawlObservers& observers_;
  const KeywordSources* sources_ = nullptr;
  // The source whose answer reads a keyword (its count, the row done): the page, or the
  // suggestions once the crawl goes on by them alone.
  std::size_t primary_ = 0;
  KeywordJoin join_;
  MergeLimits limits_;
  std::set<std::pair<QueryKey, RowSource>> merged_before_;
  std::vector<bool> done_;           // by serial
  std::set<std::int32_t> given_up_;  // serials
  std::int64_t dropped_ = 0;
  std::int32_t suggestions_given_up_ = 0;
  bool seed_page_settled_ = false;  // read or given up
  bool seed_page_failed_ = false;
  std::int32_t seed_read_ = 0;
  std::int32_t seed_filtered_ = 0;
};

}  // namespace vantorel
