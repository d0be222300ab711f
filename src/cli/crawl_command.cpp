// crawl: the crawl of the main window without windows, for servers and scripts. The ticks and
// the network run on this thread, one waiting for the other; pages come through a queue.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/core/atomic_file.h"
#include "app/core/host_settings.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/seed_crawl_options.h"
#include "export/core/export_writer.h"
#include "mining/core/markup_tag.h"
#include "mining/run/crawl_run.h"
#include "mining/run/crawl_session.h"
#include "mining/run/fetch_service.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> interrupted{false};

extern "C" void on_signal(int) { interrupted = true; }

struct Options {
  std::string seed;
  int delay = CrawlSettings::kDefaultDelay;
  bool expansion = true;
  bool filter = true;
  bool suggest = false;       // ask for the search box's suggestions beside each page
  bool suggest_only = false;  // ask the suggestions alone, no results page
  std::string out;            // empty: standard output
  std::reference_wrapper<const ExportForm> format = export_form(ExportFormat::csv);
  std::optional<double> max_time;
  std::optional<int> pause;  // first pause after a blocked page, in seconds
  std::string journal;       // journal file to write, or empty
  std::string resume;        // journal file to go on from, or empty
  std::string cookies;       // cookies exported from a browser to import, or empty
};

constexpr const char* kCrawlUsage =
    "usage: vantorel-cli crawl --seed TEXT [--delay MS] [--no-suffix] [--no-filter]\n"
    "                          [--suggest | --suggest-only] [--out FILE]\n"
    "                          [--format csv|txt|txt-header] [--max-time SECONDS]\n"
    "                          [--pause SECONDS] [--journal FILE] [--cookies FILE]\n"
    "       vantorel-cli crawl --resume FILE [--out FILE] [--format ...] [--max-time SECONDS]\n"
    "                          [--pause SECONDS] [--cookies FILE]\n"
    "       vantorel-cli crawl --help\n";

// A whole number in decimal digits only (no blank, sign or prefix) within [low, high].
std::optional<long> whole_number(const std::string& v, long low, long high) {
  long n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || !std::isdigit(static_cast<unsigned char>(v.front())) || ec != std::errc() ||
      end != v.data() + v.size() || n < low || n > high) {
    return std::nullopt;
  }
  return n;
}

// A positive decimal number of seconds (digits and a point, no blank, sign, exponent or
// hexadecimal form).
std::optional<double> positive_seconds(const std::string& v) {
  if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  double s = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
  if (ec != std::errc() || end != v.data() + v.size() || !(s > 0)) return std::nullopt;
  return s;
}

// Parses the options; returns what is wrong with them, if anything.
std::optional<std::string> parse(const std::vector<std::string>& args, Options& o,
                                 bool& seed_given) {
  std::set<std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option given twice would silently take the last value.
    if (a.starts_with("--") && !given.insert(a).second) return a + " is given twice";
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--seed") {
      if (!value(v)) return "--seed needs a value";
      if (!is_valid_utf8(v)) return "--seed is not valid UTF-8";
      o.seed = utf8_to_gbk(v);
      seed_given = true;
    } else if (a == "--delay") {
      if (!value(v)) return "--delay needs a value";
      const std::optional<long> ms =
          whole_number(v, CrawlSettings::kMinDelay, CrawlSettings::kMaxDelay);
      if (!ms) return "--delay must be a whole number of milliseconds from 100 to 10000";
      o.delay = static_cast<int>(*ms);
    } else if (a == "--no-suffix") {
      o.expansion = false;
    } else if (a == "--no-filter") {
      o.filter = false;
    } else if (a == "--suggest") {
      o.suggest = true;
    } else if (a == "--suggest-only") {
      o.suggest_only = true;
    } else if (a == "--out") {
      if (!value(v) || v.empty()) return "--out needs a file name";
      o.out = v;
    } else if (a == "--format") {
      if (!value(v)) return "--format needs a value";
      const ExportForm* form = export_form_named(v);
      if (!form) return "--format must be " + export_form_names();
      o.format = *form;
    } else if (a == "--max-time") {
      if (!value(v)) return "--max-time needs a value";
      const std::optional<double> s = positive_seconds(v);
      if (!s) return "--max-time must be a positive number of seconds";
      o.max_time = *s;
    } else if (a == "--cookies") {
      if (!value(v) || v.empty()) return "--cookies needs a file name";
      o.cookies = v;
    } else if (a == "--journal" || a == "--resume") {
      if (!value(v) || v.empty()) return a + " needs a file name";
      (a == "--journal" ? o.journal : o.resume) = v;
    } else if (a == "--pause") {
      if (!value(v)) return "--pause needs a value";
      const std::optional<long> s = whole_number(v, 1, Crawl::kMaxPauseSeconds);
      if (!s) return "--pause must be a whole number of seconds from 1 to 900";
      o.pause = static_cast<int>(*s);
    } else {
      return "unknown option '" + a + "'";
    }
  }
  if (!o.resume.empty()) {
    if (seed_given || !o.journal.empty())
      return "--resume takes the seed and journal from its file";
    return std::nullopt;
  }
  if (!seed_given) return "--seed is required";
  // An empty or blank seed asks for nothing a person would search.
  if (trim_blanks(o.seed).empty()) return "--seed must hold a keyword, not only blanks";
  if (o.suggest && o.suggest_only) return "--suggest and --suggest-only exclude each other";
  return std::nullopt;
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
  Options options;
  bool seed_given = false;
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kCrawlUsage, stdout);
    std::fputs(kExitStatusHelp, stdout);
    return 0;
  }
  if (const std::optional<std::string> error = parse(args, options, seed_given)) {
    std::fprintf(stderr, "vantorel-cli crawl: %s\n%s", error->c_str(), kCrawlUsage);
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

namespace vantorel::cli {

std::optional<std::string> parse_seed_crawl_options(const std::vector<std::string>& args,
                                                    SeedCrawlOptions& out) {
  for (const std::string& a : args) {
    if (a == "--seed" || a == "--out" || a == "--journal" || a == "--resume") {
      return a + " is the batch's to set";
    }
  }
  // Read by the crawl's own rules, with a seed standing in for the batch's.
  std::vector<std::string> with_seed = {"--seed", "x"};
  with_seed.insert(with_seed.end(), args.begin(), args.end());
  Options o;
  bool seed_given = false;
  if (std::optional<std::string> error = parse(with_seed, o, seed_given)) return error;
  out = SeedCrawlOptions{o.delay,         o.expansion, o.filter, o.suggest, o.suggest_only,
                         &o.format.get(), o.max_time,  o.pause,  o.cookies};
  return std::nullopt;
}

}  // namespace vantorel::cli
