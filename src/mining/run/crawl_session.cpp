#include "mining/run/crawl_session.h"

#include <utility>

namespace vantorel {

CrawlSession::CrawlSession(CrawlRun& run, CrawlJournal journal, ReadInputs inputs)
    : run_(run), journal_(std::move(journal)), inputs_(std::move(inputs)) {
  journal_.set_on_error([this](const std::string& reason) {
    if (on_journal_error) on_journal_error(reason);
  });
}

std::string CrawlSession::start(std::string_view seed, int delay, bool expansion, bool filter,
                                bool suggest, bool suggest_only) {
  return start(CrawlSettings{std::string(seed), delay, expansion, filter, suggest, suggest_only});
}

std::string CrawlSession::start(const CrawlSettings& settings) {
  expansion_held_ = false;
  try {
    journal_.begin();
  } catch (const JournalError& e) {
    if (on_journal_error) on_journal_error(e.what());
  }
  return crawl().start(settings);
}

JournalReplay CrawlSession::resume() {
  expansion_held_ = false;
  JournalReplay replay = journal_.replay();
  if (!replay.started) return replay;
  if (replay.complete) {
    crawl().restored(replay);
  } else {
    crawl().resume(replay);
  }
  return replay;
}

void CrawlSession::walk_tick() {
  const Inputs now = inputs_();
  crawl().walk_tick(now.seed, now.share_on);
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
  run_.close_browser();
}

void CrawlSession::saved() {
  // An export of a crawl still running leaves its journal: it is still its only copy.
  if (crawl().end() != CrawlEnd::running) journal_.remove();
}

}  // namespace vantorel
