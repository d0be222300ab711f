// crawl: the crawl of the main window without windows, for servers and scripts. The ticks and
// the network run on this thread, one waiting for the other; pages come through a queue.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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
#include "cli/crawl_progress.h"
#include "cli/exit_status.h"
#include "cli/journal_choice.h"
#include "cli/option_table.h"
#include "export/core/export_writer.h"
#include "mining/run/browser_fetcher.h"
#include "mining/run/crawl_run.h"
#include "mining/run/crawl_session.h"
#include "mining/run/fetch_service.h"
#include "net/driver_process.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> interrupted{false};

extern "C" void on_signal(int) { interrupted = true; }

constexpr const char* kCrawlSynopsis =
    "usage: vantorel-cli crawl --seed TEXT [OPTIONS]\n"
    "       vantorel-cli crawl --resume FILE [--out FILE] [--format F] [--max-time SECONDS]\n"
    "                          [--pause SECONDS] [--cookies FILE] [--browser [--show-browser]]\n"
    "       vantorel-cli crawl --help\n";

}  // namespace

std::string crawl_help(bool exit_statuses) {
  CrawlOptions unused;
  return std::string(kCrawlSynopsis) +
         "\nCrawls from the seed until the crawl completes, then writes the table: to a file or "
         "a\npipe in the form's own bytes (GBK, CR LF), to a terminal as UTF-8. Progress and "
         "the\nclosing summary go to stderr.\n\noptions:\n" +
         option_help(crawl_option_table(unused)) +
         (exit_statuses ? std::string("\n") + kExitStatusHelpCrawl : std::string());
}

namespace {

// Writes the table to standard output: UTF-8 on a terminal, so that it reads there, and the
// form's own bytes to a file or a pipe. False when it cannot be written.
bool write_to_stdout(const KeywordTable& table, const ExportForm& form) {
  std::string text = export_text(table, form);
  if (::isatty(STDOUT_FILENO) == 1) text = gbk_to_utf8(text);
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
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
    std::fputs(crawl_help(true).c_str(), stdout);
    return kExitCompleted;
  }
  if (!error) error = check_crawl_options(options);
  // The journal: the one named (taken only where nothing of worth is lost), the one resumed,
  // or a private one of this crawl's own.
  if (!error && !options.journal.empty())
    error = refuse_new_journal(options.journal, options.force);
  if (!error && !options.resume.empty()) error = refuse_resumed_journal(options.resume);
  if (error) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n%s", error->c_str(), kCrawlSynopsis);
    return kExitBadArguments;
  }
  // A browser that cannot run here costs no crawl either.
  if (options.browser) {
    if (const std::optional<std::string> missing = browser_unavailable(options.show_browser)) {
      std::fprintf(stderr, "vantorel-cli crawl: %s\n", missing->c_str());
      return kExitBadArguments;
    }
  }
  // The output is checked as it will be written, so that a bad --out costs no crawl.
  if (!options.out.empty()) {
    try {
      check_export_file(options.out);
    } catch (const FileError& e) {
      std::fprintf(stderr, "vantorel-cli crawl: %s\n", e.what());
      return kExitBadArguments;
    }
  }
  const bool own_journal = options.journal.empty() && options.resume.empty();
  const std::string journal_path = !options.resume.empty()    ? options.resume
                                   : !options.journal.empty() ? options.journal
                                                              : own_journal_path();
  // A private journal is the program's to remove once the table is written, also when it is
  // one that an earlier crawl left and this one resumed.
  const bool journal_removed_after = own_journal || is_own_journal(options.resume);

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
        return kExitBadArguments;
      }
    } catch (const FileError& e) {
      std::fprintf(stderr, "vantorel-cli crawl: %s\n", e.what());
      return kExitBadArguments;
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
  std::optional<std::string> browser_failure;
  if (options.browser) {
    run.browser =
        BrowserSetup{.visible = options.show_browser, .baiduhost = host_settings().baiduhost};
    run.on_browser_failed = [&](const std::string& why) { browser_failure = why; };
    progress.browser_session = [&run] { return run.browser_session(); };
  }
  Crawl& job = run.crawl();
  job.set_suggest_host(host_settings().suggesthost);
  if (options.pause) job.first_pause_seconds = *options.pause;
  job.subscribe(progress);

  CrawlSession session(run, CrawlJournal(job, journal_path, own_journal), [&] {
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
    } else {
      session.journal().begin();
    }
  } catch (const JournalError& e) {
    // A private journal is a safeguard the user did not ask for: the crawl goes on without it.
    if (!own_journal) {
      std::fprintf(stderr, "vantorel-cli crawl: %s\n", e.what());
      return kExitBadArguments;
    }
    std::fprintf(stderr, "vantorel-cli crawl: %s; going on without a journal\n", e.what());
  }

  const Clock::time_point started = Clock::now();
  if (options.resume.empty()) {
    seed = job.start(CrawlSettings{seed_box, options.delay, options.expansion, options.filter,
                                   options.suggest, options.suggest_only, options.limits});
  }
  Clock::time_point next_walk = started + std::chrono::milliseconds(job.walk_period);
  Clock::time_point next_expansion = started + std::chrono::milliseconds(job.expansion_period);
  bool timed_out = false;
  bool signalled = false;
  Clock::time_point next_cookie_save = started + std::chrono::minutes(1);
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };

  while (job.walk_timer_on || job.expansion_timer_on) {
    signalled = interrupted;
    timed_out = !signalled && options.max_time && elapsed() >= *options.max_time;
    if (signalled || timed_out) {
      session.stop();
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
  if (options.browser) {
    run.close_browser();
    std::fprintf(stderr, "vantorel-cli crawl: peak memory: this process %zu MiB, browser %zu MiB\n",
                 own_peak_memory() >> 20, run.browser_peak_memory() >> 20);
  }
  // A browser that would not start or went away leaves no crawl worth a table.
  if (browser_failure) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n", browser_failure->c_str());
    return kExitBadArguments;
  }
  const bool stopped = signalled || timed_out;
  std::string why =
      stopped ? (signalled ? "stopped by a signal" : "stopped by --max-time") : "completed";
  if (const std::optional<ServiceRefusal>& refusal = progress.refused()) {
    why = *refusal == ServiceRefusal::verification
              ? "the search service insists on its verification page"
              : "the search service cannot be reached";
  } else if (job.end() != CrawlEnd::completed && !stopped) {
    why = gbk_to_utf8(status_text(job.status()));
  }
  const std::string written = options.out.empty() ? "standard output" : options.out;
  // The table stays in the journal when it cannot be written: said with how to write it.
  auto journal_kept = [&] {
    session.journal().sync();
    if (::access(journal_path.c_str(), F_OK) != 0) return;
    std::fprintf(stderr,
                 "vantorel-cli crawl: the crawl is kept in the journal '%s'; write its table "
                 "with: vantorel-cli crawl --resume '%s' --out FILE\n",
                 journal_path.c_str(), journal_path.c_str());
  };
  // Exit status 4: the crawl ended without the answers it needed from the service. An
  // existing table is not replaced by an empty one.
  const bool refused = progress.refused().has_value();
  if (refused && job.table().row_count() == 0 && !options.out.empty() &&
      std::filesystem::exists(options.out)) {
    progress.summary(job, why, elapsed(), "");
    std::fprintf(stderr, "vantorel-cli crawl: no row; '%s' is left as it was\n",
                 options.out.c_str());
    journal_kept();
    return kExitNoService;
  }

  std::optional<std::string> write_error;
  try {
    if (options.out.empty()) {
      if (!write_to_stdout(job.table(), options.format))
        write_error = std::string("cannot write to standard output: ") + std::strerror(errno);
    } else {
      write_export_file(options.out, job.table(), options.format);
    }
  } catch (const FileError& e) {
    write_error = e.what();
  }
  progress.summary(job, why, elapsed(), write_error ? "" : written);
  if (write_error) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n", write_error->c_str());
    journal_kept();
    return kExitBadArguments;
  }
  if (journal_removed_after) {
    session.journal().remove();
    std::remove((journal_path + ".lock").c_str());
  }
  return refused ? kExitNoService : stopped ? kExitStopped : kExitCompleted;
}

}  // namespace vantorel::cli
