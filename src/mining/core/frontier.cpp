#include "mining/core/frontier.h"

#include <algorithm>
#include <tuple>

#include "mining/core/search_service.h"

namespace vantorel {
namespace {

int lane(bool walk) { return walk ? 1 : 0; }

}  // namespace

void Frontier::begin(const KeywordSources& sources, std::uint32_t generation,
                     int first_pause_seconds) {
  sources_ = &sources;
  generation_ = generation;
  running_ = true;
  queues_.assign(sources.size(), {});
  left_.assign(sources.size(), false);
  sent_.assign(sources.size(), 0);
  answered_.assign(sources.size(), 0);
  out_[0] = out_[1] = 0;
  answers_ = 0;
  first_pause_seconds_ = first_pause_seconds;
  next_pause_seconds_ = first_pause_seconds;
  paused_until_ = 0;
  trouble_.clear();
  probe_ = Probe::none;
  probe_out_ = home_answered_ = false;
  held_.clear();
  suspects_.clear();
  visit_wanted_ = true;
  visit_out_ = false;
  pace_ = 1;
  pace_ticks_[0] = pace_ticks_[1] = 0;
  pages_at_pace_ = 0;
  record_ = Record{};
  refusal_told_ = 0;
}

std::vector<Tmyhttpget> Frontier::leave(std::size_t source) {
  left_[source] = true;
  std::vector<Tmyhttpget> dropped(queues_[source].begin(), queues_[source].end());
  queues_[source].clear();
  paused_until_ = 0;
  probe_ = Probe::none;
  held_.clear();
  for (std::deque<Tmyhttpget>& queue : queues_) {
    for (Tmyhttpget& r : queue) r.held = false;
  }
  return dropped;
}

void Frontier::end() {
  running_ = false;
  paused_until_ = 0;
  next_pause_seconds_ = first_pause_seconds_;
}

void Frontier::ask(QueryKey key, std::size_t source, std::string_view keyword, std::string tag,
                   bool now) {
  const KeywordSource& s = *(*sources_)[source];
  Tmyhttpget request{s.address(keyword), std::move(tag), generation_, key.serial, 1, key.suffix};
  request.source = static_cast<std::uint8_t>(source);
  request.suggestion = s.origin() == RowSource::suggestion;
  if (now) {
    send(std::move(request));
  } else {
    queue(std::move(request));
  }
}

void Frontier::queue(Tmyhttpget request) {
  request.generation = generation_;
  queues_[request.source].push_back(std::move(request));
}

void Frontier::send(Tmyhttpget request) {
  if (probe_ == Probe::keyword) {
    request.probe = true;
    probe_out_ = true;
  }
  ++out_[lane(request.suffix == 0)];
  ++sent_[request.source];
  host_.gotourl(std::move(request));
}

bool Frontier::send_next(bool walk, std::size_t source, bool waiting_too, const Keep& keep) {
  std::deque<Tmyhttpget>& queue = queues_[source];
  for (auto next = queue.begin(); next != queue.end();) {
    const bool fresh = next->attempt == 1 && !next->held;
    // While the crawl probes an outage, what was put back waits for the probe's answer.
    if ((next->suffix == 0) != walk || (probe_ != Probe::none && !fresh) ||
        (!waiting_too && next->after_answer > answers_)) {
      ++next;
      continue;
    }
    if (keep && !keep(*next)) {
      next = queue.erase(next);
      continue;
    }
    if (!(next->suggestion ? can_send() : can_send_page())) return true;
    Tmyhttpget request = std::move(*next);
    queue.erase(next);
    send(std::move(request));
    return true;
  }
  return false;
}

void Frontier::send_home(bool probe) {
  Tmyhttpget request{(*sources_)[0]->home(), kNoRowTag, generation_, -1};
  request.probe = probe;
  ++sent_[0];
  ++out_[1];
  (probe ? probe_out_ : visit_out_) = true;
  host_.gotourl(std::move(request));
}

void Frontier::send_home_probe() {
  if (!(needs_home_probe() || needs_probe()) || !host_.has_page_room() || sources_->empty()) {
    return;
  }
  send_home(true);
}

void Frontier::send_visit() {
  if (!visit_wanted_ || visit_out_ || sources_->empty()) return;
  visit_wanted_ = false;
  if (host_.has_session_cookie() || !host_.has_page_room()) return;
  send_home(false);
}

std::optional<ServiceRefusal> Frontier::refusal_to_tell() {
  if (!running_ || refusal_told_ < 0) return std::nullopt;
  const int streak = record_.verification_streak;
  if (streak >= 3 && streak % 3 == 0 && streak != refusal_told_) {
    refusal_told_ = streak;
    return ServiceRefusal::verification;
  }
  if (!record_.answered && record_.outage_pauses >= 3) {
    refusal_told_ = -1;
    return ServiceRefusal::unreachable;
  }
  return std::nullopt;
}

bool Frontier::pace_allows(bool walk) {
  int& ticks = pace_ticks_[lane(walk)];
  ticks = (ticks + 1) % pace_;
  return ticks == 0;
}

bool Frontier::outstanding(bool walk) const {
  if (out_[lane(walk)] > 0) return true;
  return std::any_of(queues_.begin(), queues_.end(), [walk](const auto& queue) {
    return std::any_of(queue.begin(), queue.end(),
                       [walk](const Tmyhttpget& r) { return (r.suffix == 0) == walk; });
  });
}

std::size_t Frontier::waiting(std::size_t source) const {
  return source < queues_.size() ? queues_[source].size() : 0;
}

std::uint64_t Frontier::sent(std::size_t source) const {
  return source < sent_.size() ? sent_[source] : 0;
}

std::uint64_t Frontier::answered(std::size_t source) const {
  return source < answered_.size() ? answered_[source] : 0;
}

int Frontier::pause_seconds_left() const {
  if (paused_until_ == 0) return 0;
  const std::int64_t left = paused_until_ - clock_();
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

bool Frontier::paused() {
  if (pause_seconds_left() > 0) return true;
  // A verification pause over: the home page again, when the jar lost the session cookie.
  if (paused_until_ != 0 && pause_reason_ == PauseReason::verification) visit_wanted_ = true;
  paused_until_ = 0;
  return false;
}

void Frontier::start_pause(PauseReason why) {
  const std::int64_t now = clock_();
  if (paused_until_ <= now) {
    paused_until_ = now + std::int64_t{next_pause_seconds_} * 1000;
    next_pause_seconds_ = std::min(next_pause_seconds_ * 2, kMaxPauseSeconds);
    pause_reason_ = why;
    if (why == PauseReason::verification) {
      ++record_.verification_streak;
    } else {
      ++record_.outage_pauses;
    }
  }
}

void Frontier::hold(Tmyhttpget request, PauseReason why) {
  request.probe = false;
  if (why == PauseReason::outage) request.held = true;
  queues_[request.source].push_back(std::move(request));
  // After the pause the held requests go again in the order they were first made (answers
  // come back in any order), and none waits for another answer: the table then grows as it
  // would have without the pause.
  for (std::deque<Tmyhttpget>& queue : queues_) {
    for (Tmyhttpget& held : queue) held.after_answer = 0;
    std::stable_sort(queue.begin(), queue.end(), [](const Tmyhttpget& a, const Tmyhttpget& b) {
      return std::tie(a.suffix, a.serial) < std::tie(b.suffix, b.serial);
    });
  }
  start_pause(why);
}

bool Frontier::outage(const Tmyhttpget& request, const PageReply& reply) {
  // Different keywords failing so, with no answer from their host between them, are an
  // outage, not the keywords' fault: the crawl waits, and no request spends an attempt. One
  // keyword failing alone is its own failure, and so are the failures of a keyword that a
  // probe has cleared of an outage before.
  if (!reply.service_trouble() || suspects_.count(asked(request)) > 0) return false;
  std::set<Asked>& trouble = trouble_[(*sources_)[request.source]->host()];
  if (request.serial >= 0) trouble.insert(asked(request));
  // A service that has never answered, not even with an error, is out of reach whatever the
  // keyword: the crawl waits for it.
  const bool never_reached = reply.status == 0 && !record_.answered;
  if (trouble.size() < 2 && !never_reached) return false;
  // The set stays until an answer comes from the host: while the outage lasts, each request
  // that fails so is held again at once, and none spends an attempt.
  held_.insert(trouble.begin(), trouble.end());
  probe_ = home_answered_ ? Probe::keyword : Probe::home;
  probe_out_ = home_answered_ = false;
  if (request.serial >= 0) hold(request, PauseReason::outage);
  start_pause(PauseReason::outage);
  return true;
}

void Frontier::answered(const Tmyhttpget& request) {
  const bool home = request.serial < 0;
  if (probe_ == Probe::none) {
    if (!home) home_answered_ = false;
    return;
  }
  if (probe_ == Probe::keyword && request.probe) {
    // A keyword not tried before was answered (or, with none left, the home page): those that
    // failed beside each other were failing alone, and spend attempts from now on.
    suspects_.insert(held_.begin(), held_.end());
  } else {
    home_answered_ = true;
  }
  probe_ = Probe::none;
  held_.clear();
  for (std::deque<Tmyhttpget>& queue : queues_) {
    for (Tmyhttpget& r : queue) r.held = false;
  }
}

Frontier::Judged Frontier::answer(const Tmyhttpget& request, PageReply reply) {
  Judged judged;
  if (request.generation != generation_ || sources_ == nullptr) return judged;
  std::int32_t& out = out_[lane(request.suffix == 0)];
  if (out > 0) --out;
  ++answers_;
  if (reply.ok && request.source < answered_.size()) ++answered_[request.source];
  if (request.probe) probe_out_ = false;
  if (request.serial < 0 && !request.probe) visit_out_ = false;
  const KeywordSource& source = *(*sources_)[request.source];
  if (request.serial >= 0 && left_[request.source]) {
    judged.failed = !reply.ok;
    judged.verdict = Verdict::dropped;
    return judged;
  }
  if (!reply.ok) {
    judged.failed = true;
    if (!running_) {
      judged.verdict = Verdict::dropped;
      return judged;
    }
    if (outage(request, reply)) {
      judged.verdict = Verdict::held;
      return judged;
    }
    if (!reply.service_trouble()) {
      record_.answered = true;
      answered(request);
    }
    if (request.serial < 0) return judged;  // the home page probe
    if (request.attempt >= kMaxAttempts) {
      judged.verdict = Verdict::given_up;
      return judged;
    }
    Tmyhttpget again = request;
    ++again.attempt;
    again.probe = false;
    if (reply.service_trouble()) again.after_answer = answers_ + 1;
    queues_[request.source].push_back(std::move(again));
    judged.verdict = Verdict::retry;
    return judged;
  }
  trouble_[source.host()].clear();
  record_.answered = true;
  answered(request);
  if (request.serial < 0) return judged;  // the home page probe
  judged.reading = reply.reading ? std::move(*reply.reading) : source.read(std::move(reply));
  if (judged.reading.blocked) {
    judged.blocked = true;
    ++record_.verification_pages;
    pace_ = std::min(pace_ * 2, kSlowestPace);
    pages_at_pace_ = 0;
    if (running_) {
      hold(request, PauseReason::verification);
      judged.verdict = Verdict::held;
    } else {
      judged.verdict = Verdict::dropped;
    }
    return judged;
  }
  next_pause_seconds_ = first_pause_seconds_;
  if (request.source == 0) {
    ++record_.pages_read;
    record_.verification_streak = 0;
    if (pace_ > 1 && ++pages_at_pace_ >= kPagesToSpeedUp) {
      pace_ /= 2;
      pages_at_pace_ = 0;
    }
  }
  judged.verdict = Verdict::read;
  return judged;
}

}  // namespace vantorel
