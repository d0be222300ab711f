#include "mining/core/crawl.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

#include "mining/core/blocked_page.h"
#include "mining/core/search_service.h"
#include "mining/core/suffix_table.h"
#include "mining/core/suggestion_reader.h"
#include "mining/core/trim_memory.h"
#include "text/case_fold.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

struct StatusTexts {
  std::string idle = gbk("给我一个关键词，我还你十万个关键词！！！");
  std::string querying = gbk("正在查询....");
  std::string done = gbk("查询完毕！！");
  std::string stopped = gbk("停止查询！！");
  std::string expanding = gbk("正在联想....");
  std::string expanded = gbk("联想完成！！");
  std::string delay = gbk("延时：");
  std::string milliseconds = gbk("毫秒");
  std::string paused = gbk("搜索服务要求安全验证，暂停 ");
  std::string paused_tail = gbk(" 秒后继续");
  std::string outage = gbk("网络不通，暂停 ");
  std::string failed_rows = gbk("，有 ");
  std::string failed_rows_tail = gbk(" 个关键词的结果页取不到");
  std::string nothing_new = gbk("没有新关键词：本次运行中已出现过的关键词不再加入");
  std::string filtered = gbk("没有新关键词：种子关键词结果页的相关搜索都不含种子关键词");
  std::string no_related = gbk("没有新关键词：种子关键词的结果页没有相关搜索");
  std::string seed_failed = gbk("查询失败：种子关键词的结果页取不到");
};

const StatusTexts& texts() {
  static const StatusTexts t;
  return t;
}

// The expansion's query: the seed, one blank and the suffix at `index`.
std::string suffix_query(std::string_view seed, std::int32_t index) {
  std::string query(seed);
  query.push_back(' ');
  query.append(suffix_table()[static_cast<std::size_t>(index)]);
  return query;
}

// The status text of a crawl that ended for `why`.
const std::string& end_text(CrawlEnd why) {
  const StatusTexts& t = texts();
  switch (why) {
    case CrawlEnd::stopped:
      return t.stopped;
    case CrawlEnd::seed_failed:
      return t.seed_failed;
    case CrawlEnd::nothing_new:
      return t.nothing_new;
    case CrawlEnd::filtered:
      return t.filtered;
    case CrawlEnd::no_related:
      return t.no_related;
    case CrawlEnd::idle:
    case CrawlEnd::running:
    case CrawlEnd::completed:
      break;
  }
  return t.done;
}

}  // namespace

Crawl::Crawl(CrawlHost& host, std::string baiduhost, Clock clock)
    : status(texts().idle),
      host_(host),
      baiduhost_(std::move(baiduhost)),
      clock_(std::move(clock)),
      suggestion_source_{SuggestionForm::sugrec, baiduhost_} {}

Crawl::~Crawl() = default;

std::int64_t Crawl::steady_milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Crawl::request(std::string_view query, std::string tag, std::int32_t serial,
                    std::int32_t suffix) {
  send_page(
      Tmyhttpget{search_address(baiduhost_, query), std::move(tag), generation, serial, 1, suffix});
  ask_suggestions(query, QueryKey{serial, suffix});
}

void Crawl::send_page(Tmyhttpget request) {
  ++page_requests_;
  if (request.suffix != 0) ++suffix_pages_out_;
  host_.gotourl(std::move(request));
}

void Crawl::seed_settled(std::string_view seed) {
  if (!seed_page_settled_ || !walk_timer_on || table_.row_count() > 0) return;
  if (slots_.count(QueryKey{}) > 0) return;  // its suggestions may still bring rows
  complete(seed, false,
           seed_page_failed_ && seed_read_ == 0 ? CrawlEnd::seed_failed
           : seed_read_ == 0                    ? CrawlEnd::no_related
           : seed_filtered_ == seed_read_       ? CrawlEnd::filtered
                                                : CrawlEnd::nothing_new);
}

void Crawl::journaled(const std::function<void(JournalWriter&)>& write) {
  if (!journal_) return;
  try {
    write(*journal_);
    journal_->flush(false);
  } catch (const JournalError& e) {
    journal_error_ = e.what();
    journal_.reset();
  }
}

void Crawl::attach_journal(std::unique_ptr<JournalWriter> journal) {
  journal_ = std::move(journal);
}

void Crawl::sync_journal() {
  if (!journal_) return;
  try {
    journal_->sync(clock_());
  } catch (const JournalError& e) {
    journal_error_ = e.what();
    journal_.reset();
  }
}

std::optional<std::string> Crawl::take_journal_error() {
  return std::exchange(journal_error_, std::nullopt);
}

void Crawl::journal_positions() {
  journaled([&](JournalWriter& j) { j.positions(walkindex, suffixround, suffixindex); });
}

void Crawl::journal_page(const Tmyhttpget& request, const PageOutcome& outcome) {
  journaled([&](JournalWriter& j) {
    const std::int32_t rows = table_.row_count();
    for (std::int32_t i = rows - outcome.rows_added; i < rows; ++i) {
      j.row_added(table_.row(i).serial, table_.keyword(i));
    }
    if (outcome.counted_row >= 0) {
      j.count_set(table_.row(outcome.counted_row).serial, table_.count(outcome.counted_row));
    }
    if (request.tagstr != kNoRowTag) {
      j.row_handled(request.serial);
    } else if (request.suffix > 0) {
      j.suffix_handled(suffixround, request.suffix);
    } else if (request.url == seed_url_) {
      j.row_handled(0);
    }
  });
}

void Crawl::delete_row(std::int32_t row) {
  const std::int32_t serial = table_.row(row).serial;
  table_.delete_row(row);
  journaled([&](JournalWriter& j) { j.row_deleted(serial); });
}

void Crawl::rows_reordered() {
  journaled([&](JournalWriter& j) {
    std::vector<std::int32_t> serials;
    serials.reserve(static_cast<std::size_t>(table_.row_count()));
    for (std::int32_t i = 0; i < table_.row_count(); ++i) serials.push_back(table_.row(i).serial);
    j.reordered(serials);
  });
}

void Crawl::restored(const JournalReplay& replay) {
  table_.querydone = 1;
  end_ = CrawlEnd::completed;
  walkindex = replay.walkindex;
  suffixround = replay.suffixround;
  suffixindex = replay.suffixindex;
  ++generation;
  seed_url_.clear();
  progress = compute_progress(table_.row_count(), walkindex);
}

void Crawl::begin_run(std::string_view seed, int delay, bool suggest) {
  walk_period = delay;
  expansion_period = 2 * delay;
  ++generation;
  retries_.clear();
  suffix_pages_out_ = 0;
  row_failures_.clear();
  given_up_.clear();
  dropped_ = 0;
  done_.clear();
  walk_requested_ = 0;
  trouble_urls_.clear();
  suggestion_trouble_urls_.clear();
  suggest_ = suggest;
  suggestions_.clear();
  slots_.clear();
  asked_rows_.clear();
  asked_suffixes_.clear();
  suggestions_given_up_ = 0;
  seed_page_settled_ = false;
  seed_page_failed_ = false;
  seed_read_ = 0;
  seed_filtered_ = 0;
  paused_until_ = 0;
  next_pause_seconds_ = first_pause_seconds;
  end_ = CrawlEnd::running;
  seed_url_ = search_address(baiduhost_, seed);
}

void Crawl::resume(const JournalReplay& replay) {
  walkindex = replay.walkindex;
  suffixround = replay.suffixround;
  suffixindex = replay.suffixindex;
  begin_run(replay.settings.seed, replay.settings.delay, replay.settings.suggest);
  for (const std::int32_t serial : replay.handled_rows) mark_done(serial);
  seed_page_settled_ = replay.seed_handled;
  if (!replay.seed_handled) {
    retries_.push_back(Tmyhttpget{seed_url_, kNoRowTag, generation, 0});
  }
  for (const std::int32_t serial : replay.unhandled_rows) {
    const std::int32_t row = table_.index_of_serial(serial);
    if (row < 0) continue;
    retries_.push_back(Tmyhttpget{search_address(baiduhost_, table_.keyword(row)),
                                  std::to_string(row), generation, serial});
  }
  for (const std::int32_t index : replay.unhandled_suffixes) {
    retries_.push_back(
        Tmyhttpget{search_address(baiduhost_, suffix_query(replay.settings.seed, index)), kNoRowTag,
                   generation, 0, 1, index});
  }
  for (const QueryKey key : replay.handled_suggestions) mark_suggestions_asked(key);
  for (const QueryKey key : replay.unhandled_suggestions) {
    if (key.is_seed()) {
      ask_suggestions(replay.settings.seed, key, replay.seed_handled);
    } else if (key.suffix > 0) {
      const bool read =
          std::find(replay.unhandled_suffixes.begin(), replay.unhandled_suffixes.end(),
                    key.suffix) == replay.unhandled_suffixes.end();
      ask_suggestions(suffix_query(replay.settings.seed, key.suffix), key, read);
    } else if (const std::int32_t row = table_.index_of_serial(key.serial); row >= 0) {
      ask_suggestions(table_.keyword(row), key, is_done(key.serial));
    }
  }
  walk_timer_on = !replay.complete;
  // The pass ended when the round moved on: one pass per Start, across resumes.
  expansion_timer_on = !replay.complete && replay.settings.expansion && suffixround == 1 &&
                       suffixindex < static_cast<std::int32_t>(kSuffixCount) - 1;
  start_enabled = replay.complete;
  if (replay.complete) end_ = CrawlEnd::completed;
  status = replay.complete ? texts().done : texts().querying;
  progress = compute_progress(table_.row_count(), walkindex);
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
  begin_run(lowered, delay, suggest);
  journaled([&](JournalWriter& j) {
    j.started(CrawlSettings{lowered, delay, expansion, filter, suggest});
  });
  request(lowered, kNoRowTag, 0);
  send_suggestion(true, true);
  walk_timer_on = true;
  if (expansion) expansion_timer_on = true;
  start_enabled = false;
  return lowered;
}

int Crawl::pause_seconds_left() const {
  if (paused_until_ == 0) return 0;
  const std::int64_t left = paused_until_ - clock_();
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

bool Crawl::paused() {
  const int left = pause_seconds_left();
  if (left == 0) {
    paused_until_ = 0;
    return false;
  }
  const std::string& head = pause_reason_ == PauseReason::outage ? texts().outage : texts().paused;
  status = head + std::to_string(left) + texts().paused_tail;
  return true;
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

bool Crawl::last_row_settled() const {
  const std::int32_t rows = table_.row_count();
  if (rows == 0) return false;
  const std::int32_t last = table_.row(rows - 1).serial;
  return is_done(last) || given_up_.count(last) > 0;
}

// Makes the oldest waiting retry of the ticking timer's own requests (the walk: rows and the
// seed; the expansion: suffix queries), so that failing suffix queries never hold the walk;
// one waiting for another answer only with `waiting_too`. True when the tick is spent on it
// (made, or held back because the pool is full).
bool Crawl::retry_next(bool walk, bool waiting_too) {
  auto next = retries_.begin();
  while (next != retries_.end()) {
    if ((next->suffix == 0) != walk || (!waiting_too && next->after_answer > answers_)) {
      ++next;
      continue;
    }
    if (next->serial > 0) {
      const std::int32_t row = table_.index_of_serial(next->serial);
      if (row < 0 || is_done(next->serial)) {  // gone, or read by another request
        next = retries_.erase(next);
        continue;
      }
      next->tagstr = std::to_string(row);
      status = texts().querying + table_.keyword(row);
    }
    if (!host_.has_room()) return true;
    Tmyhttpget request = std::move(*next);
    retries_.erase(next);
    send_page(std::move(request));
    return true;
  }
  return false;
}

// A tick makes at most one page request and one suggestion request, so asking for
// suggestions never speeds up the page requests the service sees.
void Crawl::walk_tick(std::string_view seed, bool share_on) {
  if (paused()) return;
  const std::uint64_t made = page_requests_;
  walk_step(seed, share_on);
  if (running()) send_suggestion(true, page_requests_ == made);
}

void Crawl::walk_step(std::string_view seed, bool share_on) {
  if (retry_next(true, false)) return;
  const std::int32_t rows = table_.row_count();
  if (rows == 0 || walkindex >= rows) {
    retry_next(true, true);  // nothing to walk yet: a retry that waited (the seed's) goes now
    return;
  }
  // The walk asked for the last row and stayed there; rows have come after it since.
  if (walkindex != rows - 1 && table_.row(walkindex).serial == walk_requested_) ++walkindex;
  const std::int32_t serial = table_.row(walkindex).serial;
  if (serial != walk_requested_ && !is_done(serial)) {
    // A full pool holds the walk where it is; a later tick makes the request.
    if (!host_.has_room()) return;
    request(table_.keyword(walkindex), std::to_string(walkindex), serial);
    walk_requested_ = serial;
  } else if (walkindex == rows - 1 && retry_next(true, true)) {
    return;  // nothing new to ask: a retry that waited goes now
  }
  if (walkindex != rows - 1) ++walkindex;
  journal_positions();
  status = texts().querying + table_.keyword(walkindex);
  trimmemory();
  if (last_row_settled() && !suggestions_open(true)) complete(seed, share_on, CrawlEnd::completed);
}

void Crawl::complete(std::string_view seed, bool share_on, CrawlEnd why) {
  table_.querydone = 1;
  journaled([](JournalWriter& j) { j.completed(); });
  end_ = why;
  status = end_text(why);
  if (!given_up_.empty()) {
    // The table is incomplete: the user is told, and it is not shared.
    status += texts().failed_rows + std::to_string(given_up_.size()) + texts().failed_rows_tail;
  } else if (share_on && table_.row_count() - 1 > 500) {
    host_.share(table_, seed);
  }
  walk_timer_on = false;
  expansion_timer_on = false;
  start_enabled = true;
}

void Crawl::expansion_tick(std::string_view seed) {
  if (paused()) return;
  const std::uint64_t made = page_requests_;
  expansion_step(seed);
  if (running()) send_suggestion(false, page_requests_ == made);
}

void Crawl::expansion_step(std::string_view seed) {
  if (retry_next(false, false)) return;
  const std::int32_t rows = table_.row_count();
  if (rows == 0 || rows - 1 < suffixround) return;
  if (suffixindex >= static_cast<std::int32_t>(kSuffixCount) - 1) {
    // The pass ends once its retries are made and its pages and suggestions answered, so a
    // request still on its way that fails is made again by this timer.
    if (retry_next(false, true) || suffix_pages_out_ > 0 || suggestion_waiting(false) ||
        suggestions_open(false)) {
      return;
    }
    suffixindex = 1;
    ++suffixround;
    status = texts().expanded;
    expansion_timer_on = false;
    return;
  }
  if (!host_.has_room()) return;
  ++suffixindex;
  const std::string query = suffix_query(seed, suffixindex);
  request(query, kNoRowTag, 0, suffixindex);
  journal_positions();
  status = texts().expanding + query;
}

void Crawl::stop() {
  walk_timer_on = false;
  expansion_timer_on = false;
  paused_until_ = 0;
  next_pause_seconds_ = first_pause_seconds;
  end_ = CrawlEnd::stopped;
  status = texts().stopped;
  start_enabled = true;
}

void Crawl::change_delay(int position) {
  delay_status = texts().delay + std::to_string(position) + texts().milliseconds;
  walk_period = position;
  expansion_period = 2 * position;
}

void Crawl::hold(const Tmyhttpget& request, PauseReason why) {
  (request.suggestion ? suggestions_ : retries_).push_back(request);
  // After the pause the held requests go again in the order they were first made (answers
  // come back in any order), and none waits for another answer: the table then grows as it
  // would have without the pause.
  for (std::deque<Tmyhttpget>* queue : {&retries_, &suggestions_}) {
    for (Tmyhttpget& held : *queue) held.after_answer = 0;
    std::stable_sort(queue->begin(), queue->end(), [](const Tmyhttpget& a, const Tmyhttpget& b) {
      return std::tie(a.suffix, a.serial) < std::tie(b.suffix, b.serial);
    });
  }
  start_pause(why);
}

void Crawl::start_pause(PauseReason why) {
  const std::int64_t now = clock_();
  if (paused_until_ <= now) {
    paused_until_ = now + std::int64_t{next_pause_seconds_} * 1000;
    next_pause_seconds_ = std::min(next_pause_seconds_ * 2, kMaxPauseSeconds);
    pause_reason_ = why;
  }
  paused();
}

bool Crawl::held_for_outage(const Tmyhttpget& request, const PageReply& reply) {
  // Different keywords failing so, with no page between them, are an outage, not the
  // keywords' fault: the crawl waits, and no request spends an attempt. One keyword failing
  // alone is its own failure.
  if (!reply.service_trouble()) return false;
  std::set<std::string>& trouble = trouble_for(request.suggestion);
  trouble.insert(request.url);
  if (trouble.size() < 2) return false;
  hold(request, PauseReason::outage);
  return true;
}

void Crawl::failed(const Tmyhttpget& request, const PageReply& reply, const PageContext& context,
                   PageOutcome& outcome) {
  if (held_for_outage(request, reply)) return;
  if (request.serial > 0) {
    if (++row_failures_[request.serial] >= kMaxAttempts) {
      given_up_.insert(request.serial);
      page_settled(key_of(request), context, outcome);
      return;
    }
    const bool waiting = std::any_of(retries_.begin(), retries_.end(), [&](const Tmyhttpget& r) {
      return r.serial == request.serial;
    });
    if (waiting) return;
  } else if (request.attempt >= kMaxAttempts) {
    page_settled(key_of(request), context, outcome);
    // Without the seed's page (nor suggestions) the crawl has nothing to walk.
    if (request.url == seed_url_) {
      seed_page_settled_ = true;
      seed_page_failed_ = true;
      seed_settled(context.seed);
    }
    return;
  }
  Tmyhttpget again = request;
  ++again.attempt;
  if (reply.service_trouble()) again.after_answer = answers_ + 1;
  retries_.push_back(std::move(again));
}

PageOutcome Crawl::page(const Tmyhttpget& request, PageReply reply, bool filter_on,
                        std::string_view seed) {
  PageOutcome outcome;
  if (request.generation != generation) {
    outcome.set_aside = true;
    return outcome;
  }
  const PageContext context{filter_on, seed, walkindex, generation};
  if (request.suggestion) return suggestion_answer(request, std::move(reply), context);
  ++answers_;
  if (request.suffix != 0 && suffix_pages_out_ > 0) --suffix_pages_out_;
  if (!reply.ok) {
    outcome.failed = true;
    // After Stop or completion a failure spends no retry and starts no pause; the keyword's
    // suggestions no longer wait for its page.
    if (running()) {
      failed(request, reply, context, outcome);
    } else {
      page_settled(key_of(request), context, outcome);
    }
    return outcome;
  }
  trouble_for(false).clear();
  if (is_verification_address(reply.final_url, baiduhost_)) {
    outcome.blocked = true;
  } else {
    outcome = getstr(request, std::move(reply.body), table_, context);
    dropped_ += outcome.keywords_dropped;
  }
  if (outcome.blocked) {
    if (running()) {
      hold(request, PauseReason::verification);
    } else {
      page_settled(key_of(request), context, outcome);
    }
    return outcome;
  }
  next_pause_seconds_ = first_pause_seconds;
  journal_page(request, outcome);
  if (request.tagstr != kNoRowTag) {
    mark_done(request.serial);
    given_up_.erase(request.serial);
  }
  progress = outcome.progress;
  const bool seed_page = request.url == seed_url_ && request.tagstr == kNoRowTag;
  if (seed_page) {
    seed_page_settled_ = true;
    seed_read_ += outcome.keywords_read;
    seed_filtered_ += outcome.keywords_filtered;
  }
  // Suggestions that came before the page merge now, after its related searches.
  page_settled(key_of(request), context, outcome);
  // A seed page that brings no row leaves nothing to walk: the crawl ends here.
  if (seed_page) seed_settled(seed);
  return outcome;
}

}  // namespace vantorel
