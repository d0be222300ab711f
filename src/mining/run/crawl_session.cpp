/*
 * Keeps a crawl and its journal in step. start and resume ready the journal before the crawl goes
 * on, and saved removes it once the crawl has ended. From then on `journal_removed_` is set, and
 * the next table change, passed on by Changes, has changed write the whole table to a new journal.
 * `expansion_held_` carries an expansion tick over to the next walk_tick; start, resume and stop
 * drop it.
 */
#include "mining/run/crawl_session.h"

#include <utility>

namespace vantorel {

// Subscribed after the journal's recorder, so it sees a change once the table holds it.
class CrawlSession::Changes final : public CrawlObserver {
 public:
  explicit Changes(CrawlSession& session) : session_(session) { session_.crawl().subscribe(*this); }
  ~Changes() override { session_.crawl().unsubscribe(*this); }
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  // The row numbers are not needed: a rewrite takes the whole table.
  void row_added(std::int32_t) override { session_.changed(); }
  void count_set(std::int32_t) override { session_.changed(); }
  void row_deleted(std::int32_t) override { session_.changed(); }
  void rows_reordered() override { session_.changed(); }

 private:
  CrawlSession& session_;
};

CrawlSession::CrawlSession(CrawlRun& run, CrawlJournal journal, ReadInputs inputs)
    : run_(run), journal_(std::move(journal)), inputs_(std::move(inputs)) {
  // `on_journal_error` is looked up at each failure, so the owner may set it after construction.
  journal_.set_on_error([this](const std::string& reason) {
    if (on_journal_error) on_journal_error(reason);
  });
  changes_ = std::make_unique<Changes>(*this);
}

CrawlSession::~CrawlSession() = default;

void CrawlSession::changed() {
  // The flag is cleared before the rewrite, so of three rows deleted after a save only the first
  // rewrites the journal. It stays cleared if the rewrite throws, so the failure is told once, not
  // for each row.
  if (!std::exchange(journal_removed_, false)) return;
  try {
    journal_.rewrite();
  } catch (const JournalError& e) {
    if (on_journal_error) on_journal_error(e.what());
  }
}

std::string CrawlSession::start(std::string_view seed, int delay, bool expansion, bool filter,
                                bool suggest, bool suggest_only) {
  return start(CrawlSettings{std::string(seed), delay, expansion, filter, suggest, suggest_only});
}

std::string CrawlSession::start(const CrawlSettings& settings) {
  expansion_held_ = false;
  // Left set by an earlier save, it would make the new crawl's first row rewrite the journal just
  // begun.
  journal_removed_ = false;
  try {
    journal_.begin();
  } catch (const JournalError& e) {
    if (on_journal_error) on_journal_error(e.what());
  }
  return crawl().start(settings);
}

JournalReplay CrawlSession::resume(bool go_on_after_stop) {
  expansion_held_ = false;
  journal_removed_ = false;
  JournalReplay replay = journal_.replay();
  if (!replay.started) return replay;
  // `complete` is tested first: a finished crawl is restored even when the caller wants to go on.
  if (replay.complete || (replay.stopped && !go_on_after_stop)) {
    crawl().restored(replay);
  } else {
    crawl().resume(replay);
  }
  return replay;
}

void CrawlSession::walk_tick() {
  const Inputs now = inputs_();
  crawl().walk_tick(now.seed, now.share_on);
  // The held tick is used up either way: if the walk has just turned the expansion timer off, it
  // is dropped.
  if (std::exchange(expansion_held_, false) && crawl().expansion_timer_on) {
    crawl().expansion_tick(now.seed);
  }
}

void CrawlSession::expansion_tick(bool walk_due_soon) {
  // The expansion's period is twice the walk's, so the two timers fall due together: the
  // expansion then runs after the walk.
  if (walk_due_soon && crawl().walk_timer_on) {
    expansion_held_ = true;
    return;
  }
  crawl().expansion_tick(inputs_().seed);
}

void CrawlSession::stop() {
  expansion_held_ = false;
  crawl().stop();
  // Closed here too, because handle does so only when an answer comes in.
  run_.close_browser();
}

void CrawlSession::saved() {
  // An export of a crawl still running leaves its journal: it is still its only copy.
  if (crawl().end() == CrawlEnd::running) return;
  journal_.remove();
  journal_removed_ = true;
}

}  // namespace vantorel
