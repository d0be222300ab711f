// crawl: the crawl of the main window without windows, for servers and scripts. The ticks and
// the network run on this thread, one waiting for the other; pages come through a queue.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/atomic_file.h"
#include "app/core/host_settings.h"
#include "cli/commands.h"
#include "cli/crawl_options.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "export/core/export_writer.h"
#include "mining/run/crawl_run.h"
#include "mining/run/crawl_session.h"
#include "mining/run/fetch_service.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> interrupted{false};

extern "C" void on_signal(int) { interrupted = true; }

constexpr const char* kCrawlSynopsis =
    "usage: vantorel-cli crawl --seed TEXT [OPTIONS]\n"
    "       vantorel-cli crawl --resume FILE [--out FILE] [--format F] [--max-time SECONDS]\n"
    "                          [--pause SECONDS] [--cookies FILE]\n"
    "       vantorel-cli crawl --help\n";

// The usage, then each option as the table tells of it.
std::string crawl_help() {
  CrawlOptions unused;
  return std::string(kCrawlSynopsis) + "\noptions:\n" + option_help(crawl_option_table(unused));
}

// Tasks posted by the network, which runs on this thread between the ticks: the loop runs
// them once the network has had its turn.
class TaskQueue {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void run_ready() {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(tasks_);
    }
    for (auto& task : ready) task();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// The progress line on stderr, and a line for each pause the crawl's status tells of.
class ProgressLine final : public CrawlObserver {
 public:
  ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}
  void show(const Crawl& crawl, std::size_t in_flight, double elapsed, bool last = false) {
    const Clock::time_point now = Clock::now();
    const auto every = terminal_ ? std::chrono::milliseconds(200) : std::chrono::seconds(5);
    if (!last && now - shown_ < every) return;
    shown_ = now;
    // Related searches dropped from oversized pages are shown only when there are some.
    const std::string dropped =
        crawl.dropped() > 0 ? "  dropped " + std::to_string(crawl.dropped()) : "";
    // Pages read beside verification pages, so that blocked is told from empty; the pace
    // while it is slowed down after verification pages.
    const Frontier::Record& r = crawl.record();
    const std::string pace =
        crawl.pace() > 1 ? "  pace 1/" + std::to_string(crawl.pace()) : std::string();
    std::fprintf(stderr,
                 "%srows %d  walk %d  in flight %zu  failed %d%s  pages %llu  verification %llu%s"
                 "  elapsed %.1fs%s",
                 terminal_ ? "\r" : "", crawl.table().row_count(), crawl.walkindex, in_flight,
                 crawl.failed(), dropped.c_str(), static_cast<unsigned long long>(r.pages_read),
                 static_cast<unsigned long long>(r.verification_pages), pace.c_str(), elapsed,
                 terminal_ ? (last ? "\x1b[K\n" : "\x1b[K") : "\n");
  }
  // The closing summary.
  void summary(const Crawl& crawl) {
    const Frontier::Record& r = crawl.record();
    std::fprintf(stderr,
                 "vantorel-cli crawl: table of %d; results pages read %llu, verification pages "
                 "%llu, pages given up %d\n",
                 crawl.table().row_count(), static_cast<unsigned long long>(r.pages_read),
                 static_cast<unsigned long long>(r.verification_pages), crawl.failed());
  }
  // The service refused the crawl: why, once.
  void service_refuses(ServiceRefusal why) override {
    if (refused_) return;
    refused_ = why;
  }
  const std::optional<ServiceRefusal>& refused() const { return refused_; }
  void forget_refusal() { refused_.reset(); }
  // Says once per pause why the crawl pauses.
  void status_changed(const CrawlStatus& status) override {
    const bool pausing = status.kind == CrawlStatus::Kind::paused;
    if (pausing && !pausing_) {
      const char* why = status.pause == PauseReason::outage
                            ? "search service out of reach"
                            : "search service asks for a security verification";
      std::fprintf(stderr, "%s%s: pausing %d s\n", terminal_ ? "\r\x1b[K" : "", why,
                   status.seconds);
    }
    pausing_ = pausing;
  }

 private:
  bool terminal_;
  bool pausing_ = false;
  std::optional<ServiceRefusal> refused_;
  Clock::time_point shown_{};
};

// What an import found wrong, or nothing.
std::optional<std::string> import_fault(const CookieImport& found, const std::string& file) {
  switch (found.fault) {
    case CookieImportFault::none:
      return std::nullopt;
    case CookieImportFault::not_cookies:
      return "'" + file + "' is neither a cookies.txt file nor a Cookie line";
    case CookieImportFault::no_cookie:
      return "'" + file + "' holds no cookie of " +
             service_cookie_domain(host_settings().baiduhost);
  }
  return std::nullopt;
}

}  // namespace

int crawl(const std::vector<std::string>& args) {
  CrawlOptions options;
  ParsedLine line;
  std::optional<std::string> error = parse_options(crawl_option_table(options), args, line);
  if (line.help) {
    std::fputs(crawl_help().c_str(), stdout);
    std::fputs(kExitStatusHelp, stdout);
    return 0;
  }
  if (!error) error = check_crawl_options(options);
  if (error) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n%s", error->c_str(), kCrawlSynopsis);
    return 1;
  }
  // The output is checked as it will be written, so that a bad --out costs no crawl.
  if (!options.out.empty()) {
    try {
      check_export_file(options.out);
    } catch (const FileError& e) {
      std::fprintf(stderr, "vantorel-cli crawl: %s\n", e.what());
      return 1;
    }
  }

  interrupted = false;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  TaskQueue tasks;
  const std::string seed_box = options.seed;  // the seed box keeps the lowered seed below
  std::string seed;
  ProgressLine progress;  // outlives the crawl it subscribes to
  // The process's one fetch service, run on this thread between the ticks.
  FetchService fetch(GetLimits{}, search_redirects(host_settings().baiduhost), PoolThread::caller);
  // The service's cookies of earlier crawls, then any the user brought from a browser. Their
  // values are never written anywhere but the cookie file.
  const std::string cookie_file = cookie_file_path();
  try {
    fetch.load_cookies(cookie_file);
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli crawl: %s; going on without the kept cookies\n", e.what());
  }
  if (!options.cookies.empty()) {
    try {
      const CookieImport found = fetch.import_cookies(options.cookies, host_settings().baiduhost);
      if (const std::optional<std::string> fault = import_fault(found, options.cookies)) {
        std::fprintf(stderr, "vantorel-cli crawl: %s\n", fault->c_str());
        return 1;
      }
    } catch (const FileError& e) {
      std::fprintf(stderr, "vantorel-cli crawl: %s\n", e.what());
      return 1;
    }
  }
  bool cookie_warned = false;
  auto keep_cookies = [&] {
    try {
      fetch.save_cookies(cookie_file);
    } catch (const FileError& e) {
      if (!cookie_warned) {
        std::fprintf(stderr, "\nvantorel-cli crawl: %s; the cookies are not kept\n", e.what());
      }
      cookie_warned = true;
    }
  };
  CrawlRun run(
      fetch, host_settings().baiduhost,
      [&tasks](std::function<void()> task) { tasks.post(std::move(task)); },
      [&] {
        return CrawlRun::Inputs{options.filter, seed};
      });
  Crawl& job = run.crawl();
  job.set_suggest_host(host_settings().suggesthost);
  if (options.pause) job.first_pause_seconds = *options.pause;
  job.subscribe(progress);

  CrawlSession session(
      run, CrawlJournal(job, options.resume.empty() ? options.journal : options.resume), [&] {
        return CrawlSession::Inputs{seed, false};
      });
  session.on_journal_error = [](const std::string& reason) {
    std::fprintf(stderr, "\nvantorel-cli crawl: %s; going on without a journal\n", reason.c_str());
  };
  try {
    if (!options.resume.empty()) {
      const JournalReplay replay = session.resume();
      if (!replay.started) throw JournalError("'" + options.resume + "' holds no crawl");
      options.filter = replay.settings.filter;
      seed = replay.settings.seed;
    } else if (!options.journal.empty()) {
      session.journal().begin();
    }
  } catch (const JournalError& e) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n", e.what());
    return 1;
  }

  const Clock::time_point started = Clock::now();
  if (options.resume.empty()) {
    seed = job.start(seed_box, options.delay, options.expansion, options.filter, options.suggest,
                     options.suggest_only);
  }
  Clock::time_point next_walk = started + std::chrono::milliseconds(job.walk_period);
  Clock::time_point next_expansion = started + std::chrono::milliseconds(job.expansion_period);
  bool stopped = false;
  Clock::time_point next_cookie_save = started + std::chrono::minutes(1);
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };

  while (job.walk_timer_on || job.expansion_timer_on) {
    if (interrupted || (options.max_time && elapsed() >= *options.max_time)) {
      session.stop();
      stopped = true;
      break;
    }
    // A service that insists on its verification page: with suggestions asked, the crawl goes
    // on by them alone; otherwise, or when it never answered, no more asking.
    if (progress.refused()) {
      if (*progress.refused() == ServiceRefusal::verification && job.leave_results_pages()) {
        std::fprintf(stderr,
                     "vantorel-cli crawl: the search service insists on its verification page; "
                     "going on by the search box's suggestions alone\n");
        progress.forget_refusal();
      } else {
        session.stop();
        break;
      }
    }
    Clock::time_point deadline = Clock::time_point::max();
    if (job.walk_timer_on) deadline = next_walk;
    if (job.expansion_timer_on) deadline = std::min(deadline, next_expansion);
    if (options.max_time) {
      deadline =
          std::min(deadline, started + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(*options.max_time)));
    }
    // The network's turn until the next tick (at most 100 ms, so a signal is seen soon), then
    // the pages that came.
    run.run_network_until(std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    tasks.run_ready();
    // When both are due, the walk goes first, as in the window.
    const Clock::time_point now = Clock::now();
    if (job.walk_timer_on && now >= next_walk) {
      session.walk_tick();
      next_walk = now + std::chrono::milliseconds(job.walk_period);
    }
    if (job.expansion_timer_on && now >= next_expansion) {
      session.expansion_tick();
      next_expansion = now + std::chrono::milliseconds(job.expansion_period);
    }
    session.sync();
    if (now >= next_cookie_save) {
      keep_cookies();
      next_cookie_save = now + std::chrono::minutes(1);
    }
    progress.show(job, run.in_flight(), elapsed());
  }
  keep_cookies();
  progress.show(job, run.in_flight(), elapsed(), true);
  if (const std::optional<ServiceRefusal>& why = progress.refused()) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n",
                 *why == ServiceRefusal::verification
                     ? "the search service insists on its verification page"
                     : "the search service cannot be reached");
  } else if (job.end() != CrawlEnd::completed && !stopped) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n",
                 gbk_to_utf8(status_text(job.status())).c_str());
  }
  progress.summary(job);
  // Exit status 4: the crawl ended without the answers it needed from the service. An
  // existing table is not replaced by an empty one.
  const bool refused = progress.refused().has_value();
  if (refused && job.table().row_count() == 0 && !options.out.empty() &&
      std::filesystem::exists(options.out)) {
    std::fprintf(stderr, "vantorel-cli crawl: no row; '%s' is left as it was\n",
                 options.out.c_str());
    return 4;
  }

  try {
    if (options.out.empty()) {
      const std::string text = export_text(job.table(), options.format);
      if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout)) {
        std::fprintf(stderr, "vantorel-cli crawl: cannot write to standard output\n");
        return 1;
      }
    } else {
      write_export_file(options.out, job.table(), options.format);
    }
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n", e.what());
    return 1;
  }
  return refused ? 4 : stopped ? 3 : 0;
}

}  // namespace vantorel::cli
