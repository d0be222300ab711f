// The crawl's second keyword source: the search box's suggestions of every keyword whose page
// the crawl asks for, asked for beside the page and merged right after its related searches.
#include <algorithm>
#include <utility>

#include "mining/core/blocked_page.h"
#include "mining/core/crawl.h"
#include "mining/core/page_reader.h"
#include "mining/core/suggestion_reader.h"

namespace vantorel {

// Rows and suffixes are numbered separately: a positive suffix is looked up by itself in
// asked_suffixes_, and suffix 0 means the serial in asked_rows_. An index past the end was never
// marked, so it reads as not asked.
bool Crawl::suggestions_asked(QueryKey key) const {
  if (key.serial < 0 || key.suffix < 0) return false;
  const std::vector<bool>& asked = key.suffix > 0 ? asked_suffixes_ : asked_rows_;
  const auto at = static_cast<std::size_t>(key.suffix > 0 ? key.suffix : key.serial);
  return at < asked.size() && asked[at];
}

void Crawl::mark_suggestions_asked(QueryKey key) {
  if (key.serial < 0 || key.suffix < 0) return;
  std::vector<bool>& asked = key.suffix > 0 ? asked_suffixes_ : asked_rows_;
  const auto at = static_cast<std::size_t>(key.suffix > 0 ? key.suffix : key.serial);
  // At least doubling keeps repeated growth cheap: index 10 in a vector of 8 gives 16 entries,
  // index 40 gives 41.
  if (at >= asked.size()) asked.resize(std::max(at + 1, asked.size() * 2));
  asked[at] = true;
}

// Marking the key before queueing keeps a keyword from being asked twice. The slot opened here
// stays until merge_suggestions takes it; page_settled given as true means the answer merges on
// arrival, with no page to wait for.
void Crawl::ask_suggestions(std::string_view query, QueryKey key, bool page_settled) {
  if (!suggest_ || suggestions_asked(key)) return;
  mark_suggestions_asked(key);
  Tmyhttpget request{suggestion_address(suggestion_source_, query),
                     kNoRowTag,
                     generation,
                     key.serial,
                     1,
                     key.suffix};
  request.suggestion = true;
  suggestions_.push_back(std::move(request));
  slots_[key].page_settled = page_settled;
}

bool Crawl::suggestion_waiting(bool walk) const {
  return std::any_of(suggestions_.begin(), suggestions_.end(),
                     [&](const Tmyhttpget& r) { return key_of(r).walk() == walk; });
}

// Sends at most one request. The first pass takes the earliest queued one whose after_answer has
// been reached; the second, only with waiting_too, takes one still waiting for another answer.
void Crawl::send_suggestion(bool walk, bool waiting_too) {
  for (const bool waiting : {false, true}) {
    if (waiting && !waiting_too) return;
    for (auto next = suggestions_.begin(); next != suggestions_.end(); ++next) {
      if (key_of(*next).walk() != walk || (!waiting && next->after_answer > answers_)) continue;
      if (!host_.has_room()) return;
      // Taken out of the queue before the host is called, so no iterator into the queue is in use
      // while gotourl runs.
      Tmyhttpget request = std::move(*next);
      suggestions_.erase(next);
      host_.gotourl(std::move(request));
      return;
    }
  }
}

// A slot whose answer is in but whose page is not counts as closed here; one whose request is
// being retried is still unanswered and counts as open.
bool Crawl::suggestions_open(bool walk) const {
  return std::any_of(slots_.begin(), slots_.end(), [walk](const auto& slot) {
    return slot.first.walk() == walk && !slot.second.answered;
  });
}

// When suggestions come from the same host as the pages, both record failures in one set, so an
// answer to either clears it.
std::set<std::string>& Crawl::trouble_for(bool suggestion) {
  return suggestion && suggestion_source_.host != baiduhost_ ? suggestion_trouble_urls_
                                                             : trouble_urls_;
}

// Counterpart of suggestions_settled: whichever of the two comes last does the merge, so
// suggestions never go in ahead of their page's keywords. No slot means there is nothing to merge.
void Crawl::page_settled(QueryKey key, const PageContext& context, PageOutcome& outcome) {
  const auto it = slots_.find(key);
  if (it == slots_.end()) return;
  it->second.page_settled = true;
  if (it->second.answered) merge_suggestions(key, context, outcome);
}

void Crawl::suggestions_settled(QueryKey key, std::vector<std::string> keywords, bool got,
                                const PageContext& context, PageOutcome& outcome) {
  const auto it = slots_.find(key);
  if (it == slots_.end() || it->second.answered) return;  // a second answer
  it->second.answered = true;
  it->second.got = got;
  it->second.held = std::move(keywords);
  if (it->second.page_settled) merge_suggestions(key, context, outcome);
}

// Both callers have just found the slot, so the lookup is not checked again.
void Crawl::merge_suggestions(QueryKey key, const PageContext& context, PageOutcome& outcome) {
  const auto it = slots_.find(key);
  const SuggestionSlot slot = std::move(it->second);
  // Erased before merging, so a later call for this key finds no slot and cannot merge it twice.
  slots_.erase(it);
  std::int32_t filtered = 0;
  const std::int32_t added = merge_keywords(slot.held, table_, context, &filtered);
  journaled([&](JournalWriter& j) {
    const std::int32_t rows = table_.row_count();
    // The new rows are taken to be the last ones: with 12 rows after adding 3, indexes 9 to 11 are
    // journaled.
    for (std::int32_t i = rows - added; i < rows; ++i) {
      j.row_added(table_.row(i).serial, table_.keyword(i));
    }
    // Given up, they are asked again when the crawl goes on from the journal.
    if (slot.got) j.suggestions_handled(key);
  });
  outcome.rows_added += added;
  outcome.progress = compute_progress(table_.row_count(), walkindex);
  progress = outcome.progress;
  if (key.is_seed()) {
    seed_read_ += static_cast<std::int32_t>(slot.held.size());
    seed_filtered_ += filtered;
    seed_settled(context.seed);
  }
}

// An outage is tested first, so a request held for it returns before its attempt is counted. At
// the last attempt the slot is settled with an empty list, which lets the page's side finish.
void Crawl::suggestion_failed(const Tmyhttpget& request, const PageReply& reply,
                              const PageContext& context, PageOutcome& outcome) {
  if (held_for_outage(request, reply)) return;
  if (request.attempt >= kMaxAttempts) {
    ++suggestions_given_up_;
    suggestions_settled(key_of(request), {}, false, context, outcome);
    return;
  }
  Tmyhttpget again = request;
  ++again.attempt;
  // answers_ already includes this failure, so the retry waits for one more answer: at 7 it is set
  // to 8, and the first pass of send_suggestion skips it until then.
  if (reply.service_trouble()) again.after_answer = answers_ + 1;
  suggestions_.push_back(std::move(again));
}

PageOutcome Crawl::suggestion_answer(const Tmyhttpget& request, PageReply reply,
                                     const PageContext& context) {
  PageOutcome outcome;
  ++answers_;
  const QueryKey key = key_of(request);
  if (!reply.ok) {
    outcome.failed = true;
    // After Stop or completion nothing is asked again: the page may merge without them.
    if (running()) {
      suggestion_failed(request, reply, context, outcome);
    } else {
      suggestions_settled(key, {}, false, context, outcome);
    }
    return outcome;
  }
  trouble_for(true).clear();
  // The address is tested first; a body over the limit is not normalised or searched, and goes on
  // to the reader.
  if (is_verification_address(reply.final_url, suggestion_source_.host) ||
      (reply.body.size() <= kSuggestionAnswerLimit &&
       is_verification_page(normalise_page(reply.body)))) {
    outcome.blocked = true;
    if (running()) {
      hold(request, PauseReason::verification);
    } else {
      suggestions_settled(key, {}, false, context, outcome);
    }
    return outcome;
  }
  next_pause_seconds_ = first_pause_seconds;
  std::vector<std::string> keywords = suggestion_reader(suggestion_source_.form).read(reply.body);
  // Counted before the move below empties the list.
  outcome.keywords_read = static_cast<std::int32_t>(keywords.size());
  suggestions_settled(key, std::move(keywords), true, context, outcome);
  return outcome;
}

}  // namespace vantorel
