// crawl: the crawl of the main window without windows, for servers and scripts. The ticks and
// the network run on this thread, one waiting for the other; pages come through a queue.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "app/core/atomic_file.h"
#include "app/core/host_settings.h"
#include "cli/commands.h"
#include "cli/crawl_driver.h"
#include "cli/crawl_options.h"
#include "cli/crawl_progress.h"
#include "cli/exit_status.h"
#include "cli/journal_choice.h"
#include "cli/kept_cookies.h"
#include "cli/option_table.h"
#include "export/core/export_writer.h"
#include "mining/run/browser_fetcher.h"
#include "mining/run/crawl_run.h"
#include "mining/run/crawl_session.h"
#include "mining/run/fetch_service.h"
#include "mining/run/posted_tasks.h"
#include "net/driver_process.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Shared by the signal handler and the crawl loop, which tests it at the start of each round.
std::atomic<bool> interrupted{false};

// A handler may do very little, so this only sets the flag; the loop then stops the crawl and the
// rows found so far are still written.
extern "C" void on_signal(int) { interrupted = true; }

constexpr const char* kCrawlSynopsis =
    "usage: vantorel-cli crawl --seed TEXT [OPTIONS]\n"
    "       vantorel-cli crawl --resume FILE [--out FILE] [--format F] [--max-time SECONDS]\n"
    "                          [--pause SECONDS] [--cookies FILE] [--browser [--show-browser]]\n"
    "                          [--proxy URL]\n"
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

  // Posted by the network, which runs on this thread between the ticks: the loop runs them
  // once the network has had its turn.
  PostedTasks tasks;
  const std::string seed_box = options.seed;  // the seed box keeps the lowered seed below
  std::string seed;
  ProgressLine progress;  // outlives the crawl it subscribes to
  // The process's one fetch service, run on this thread between the ticks.
  FetchService fetch(GetLimits{}, search_redirects(host_settings().baiduhost), PoolThread::caller,
                     options.proxy);
  // The service's cookies of earlier crawls, then any the user brought from a browser.
  KeptCookies cookies("crawl", true);
  if (!cookies.load(fetch, options.cookies)) return kExitBadArguments;
  auto keep_cookies = [&] { cookies.keep(fetch); };
  CrawlRun run(fetch, host_settings().baiduhost, tasks.poster(), [&] {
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
  job.subscribe(progress);

  CrawlSession session(run, CrawlJournal(job, journal_path, own_journal), [&] {
    return CrawlSession::Inputs{seed, false};
  });
  CrawlDriver driver(session, options);
  driver.on_suggestions_only = [] {
    std::fprintf(stderr,
                 "vantorel-cli crawl: the search service insists on its verification page; "
                 "going on by the search box's suggestions alone\n");
  };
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
  if (options.resume.empty()) seed = driver.start(seed_box);
  driver.begin(started);
  bool signalled = false;
  Clock::time_point next_cookie_save = started + std::chrono::minutes(1);
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };

  while (!driver.ended()) {
    if (interrupted) {
      signalled = true;
      driver.stop();
      break;
    }
    const Clock::time_point next = driver.step(Clock::now());
    if (driver.ended()) break;
    // The network's turn until the next tick (at most 100 ms, so a signal is seen soon), then
    // the pages that came.
    run.run_network_until(std::min(next, Clock::now() + std::chrono::milliseconds(100)));
    tasks.run_ready();
    const Clock::time_point now = Clock::now();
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
  const bool stopped = driver.stopped();
  std::string why =
      stopped ? (signalled ? "stopped by a signal" : "stopped by --max-time") : "completed";
  if (const std::optional<ServiceRefusal>& refusal = driver.refused()) {
    why = refusal_text(*refusal);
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
  if (driver.leaves_table(options.out)) {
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
  return driver.exit_status();
}

}  // namespace vantorel::cli
