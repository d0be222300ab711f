// batch: one crawl per seed of a file, each with its own journal and table in one folder, a
// manifest beside them so that the batch goes on where it was, and N lanes crawling at once.
//
// The lanes are crawls of this one process, all driven by this thread (the crawl code takes no
// locks), each with a fetch service: one per proxy, or one shared by every lane when no proxy
// is given, so lanes that leave by one address keep one pace per host between them. Each
// service runs its transfers on a network thread of its own and posts the answers here.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/core/file_lock.h"
#include "app/core/host_settings.h"
#include "cli/batch_manifest.h"
#include "cli/commands.h"
#include "cli/crawl_options.h"
#include "cli/exit_status.h"
#include "cli/kept_cookies.h"
#include "cli/option_table.h"
#include "cli/seed_crawl.h"
#include "export/core/export_writer.h"
#include "mining/core/journal.h"
#include "mining/core/seed_list.h"
#include "mining/run/posted_tasks.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> interrupted{false};

extern "C" void on_batch_signal(int) { interrupted = true; }

constexpr int kMaxLanes = 64;
constexpr int kMaxRetryWait = 3600;  // seconds: the longest wait before a blocked seed's retry

constexpr const char* kBatchSynopsis =
    "usage: vantorel-cli batch --seeds FILE --out-dir DIR [--lanes N] [--proxy URL]...\n"
    "                          [--attempts N] [--retry-wait SECONDS] [crawl options]\n"
    "       vantorel-cli batch --seeds FILE --list\n";

constexpr const char* kBatchNotes =
    "\n"
    "The crawl's options (vantorel-cli crawl --help) apply to every seed, --max-time to each\n"
    "seed's crawl; --seed, --out, --journal, --force and --resume are the batch's to set;\n"
    "--browser and --show-browser are not taken.\n"
    "--delay is also the least time between two requests to one host from one address.\n"
    "\n"
    "Run again with the same arguments, a batch goes on where it was: finished seeds are\n"
    "kept, an unfinished one goes on from its journal, none is crawled twice.\n";

struct BatchOptions {
  bool list = false;  // only list the seeds and their names
  std::string seeds;
  std::string out_dir;
  int lanes = 0;  // 0: one per proxy, or 1
  std::vector<std::string> proxies;
  int attempts = 5;
  int retry_wait = 60;
  CrawlOptions crawl;
};

// The batch's rows, then the crawl's but those the batch sets for each seed.
OptionTable batch_option_table(BatchOptions& o) {
  OptionTable table = {
      file_row("--seeds", "FILE",
               "The seeds, UTF-8, one a line; blank lines and lines starting with # are "
               "skipped, and a seed repeated (capitals aside, as the seen set folds them) is "
               "crawled once.",
               "none (required)", o.seeds),
      flag_row("--list",
               "Print each seed as NAME<TAB>SEED (a tab or CR inside a seed as a blank) and "
               "crawl nothing: the names a batch gives, for the crawls run on other engines. "
               "With --seeds alone.",
               o.list),
      file_row("--out-dir", "DIR",
               "Each seed's table NNNN-SEED.EXT and journal NNNN-SEED.journal (NNNN its line; "
               "'/', blanks and control characters made _), and the manifest manifest.sqlite; "
               "made when missing.",
               "none (required, but with --list)", o.out_dir),
      whole_number_row("--lanes", "N", "lanes",
                       "Seeds crawled at once; without --proxy the lanes share one pace per "
                       "host.",
                       1, kMaxLanes, "one per --proxy, or 1",
                       [&o](long n) { o.lanes = static_cast<int>(n); }),
      {"--proxy", "URL",
       "A lane's proxy, in any form libcurl takes (http://host:port, "
       "socks5h://user:pass@host:port, ...): given once per lane, each lane then keeping its "
       "own pace.",
       "", "the machine's own address",
       [&o](const std::string& v) -> std::optional<std::string> {
         if (v.empty()) return "needs an address";
         o.proxies.push_back(v);
         return std::nullopt;
       }},
      whole_number_row("--attempts", "N", "attempts",
                       "Crawls in one run of a seed that ends blocked (exit status 4).", 1, 100,
                       "5", [&o](long n) { o.attempts = static_cast<int>(n); }),
      whole_number_row("--retry-wait", "SECONDS", "seconds",
                       "Wait before a blocked seed is tried again, doubled at each attempt up to "
                       "the range's end.",
                       1, kMaxRetryWait, "60",
                       [&o](long n) { o.retry_wait = static_cast<int>(n); }),
  };
  for (OptionRow& row : crawl_option_table(o.crawl)) {
    // A browser is one window for one crawl; the lanes fetch without one.
    if (row.name != "--seed" && row.name != "--out" && row.name != "--journal" &&
        row.name != "--force" && row.name != "--resume" && row.name != "--browser" &&
        row.name != "--show-browser" && row.name != "--proxy") {
      table.push_back(std::move(row));
    }
  }
  return table;
}

// Parses the line; returns what is wrong with it, if anything. --proxy may come once per lane.
std::optional<std::string> parse(const std::vector<std::string>& args, BatchOptions& o,
                                 ParsedLine& line) {
  const OptionTable table = batch_option_table(o);
  std::vector<std::string> rest;
  const OptionRow& proxy_row = *std::find_if(
      table.begin(), table.end(), [](const OptionRow& r) { return r.name == "--proxy"; });
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--proxy" || std::find(args.begin(), args.end(), "--help") != args.end()) {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) return "--proxy needs a value";
    if (std::optional<std::string> wrong = proxy_row.set(args[++i])) return "--proxy " + *wrong;
  }
  if (std::optional<std::string> error = parse_options(table, rest, line)) return error;
  if (line.help) return std::nullopt;
  if (o.seeds.empty()) return "--seeds is required";
  if (o.list) {
    if (args.size() != 3) return "--list takes --seeds alone";
    return std::nullopt;
  }
  if (o.out_dir.empty()) return "--out-dir is required";
  if (o.proxies.size() > static_cast<std::size_t>(kMaxLanes)) return "at most 64 lanes";
  if (o.lanes == 0) o.lanes = o.proxies.empty() ? 1 : static_cast<int>(o.proxies.size());
  if (!o.proxies.empty() && o.proxies.size() != static_cast<std::size_t>(o.lanes)) {
    return "--proxy must be given once per lane";
  }
  if (o.crawl.suggest && o.crawl.suggest_only) {
    return "--suggest and --suggest-only exclude each other";
  }
  return std::nullopt;
}

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Lane {
  int number = 0;  // 1 for the first
  FetchService* fetch = nullptr;
  std::unique_ptr<SeedCrawl> crawl;
  SeedRecord* record = nullptr;
};

// The batch's state, one line per lane and a line of totals, every few seconds.
class BatchProgress {
 public:
  BatchProgress() : every_(::isatty(STDERR_FILENO) == 1 ? 1 : 5) {}
  void show(const std::vector<Lane>& lanes, const std::vector<SeedRecord>& seeds, double elapsed,
            bool now = false) {
    const Clock::time_point t = Clock::now();
    if (!now && t - shown_ < std::chrono::seconds(every_)) return;
    shown_ = t;
    std::size_t done = 0, blocked = 0, failed = 0;
    for (const SeedRecord& r : seeds) {
      done += r.status == SeedStatus::done;
      blocked += r.status == SeedStatus::blocked;
      failed += r.status == SeedStatus::failed;
    }
    std::fprintf(stderr, "batch: done %zu/%zu  blocked %zu  failed %zu  elapsed %.1fs\n", done,
                 seeds.size(), blocked, failed, elapsed);
    for (const Lane& lane : lanes) {
      if (!lane.crawl) {
        std::fprintf(stderr, "  lane %d: idle\n", lane.number);
        continue;
      }
      const Crawl& c = lane.crawl->crawl();
      std::fprintf(stderr,
                   "  lane %d: %s  rows %d  walk %d  failed %d  pages %llu  verification %llu%s\n",
                   lane.number, lane.record->entry.name.c_str(), c.table().row_count(), c.walkindex,
                   c.failed(), static_cast<unsigned long long>(c.record().pages_read),
                   static_cast<unsigned long long>(c.record().verification_pages),
                   lane.crawl->pausing() ? "  paused" : "");
    }
  }

 private:
  int every_;
  Clock::time_point shown_{};
};

// The batch itself: the seeds, the lanes and the loop that drives them.
class Batch {
 public:
  Batch(const BatchOptions& options, BatchManifest& manifest,
        std::vector<std::unique_ptr<FetchService>>& services)
      : options_(options), manifest_(manifest), dir_(options.out_dir) {
    for (int i = 0; i < options.lanes; ++i) {
      lanes_.push_back(Lane{i + 1, services[services.size() == 1 ? 0 : i].get(), nullptr, nullptr});
    }
    tried_.assign(manifest.seeds().size(), 0);
  }

  // Runs until every seed is done or given up, or a signal comes; returns the exit status.
  int run(const std::function<void()>& keep_cookies) {
    const Clock::time_point started = Clock::now();
    Clock::time_point next_cookie_save = started + std::chrono::minutes(1);
    bool stopping = false;
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (interrupted && !stopping) {
        stopping = true;
        for (Lane& lane : lanes_) {
          if (lane.crawl) lane.crawl->stop();
        }
      }
      if (!stopping) {
        for (Lane& lane : lanes_) {
          if (!lane.crawl) start_next(lane);
        }
      }
      Clock::time_point deadline = now + std::chrono::milliseconds(100);
      bool busy = false;
      for (Lane& lane : lanes_) {
        if (!lane.crawl) continue;
        const Clock::time_point next = lane.crawl->step(now);
        if (lane.crawl->ended()) {
          end(lane);
          deadline = now;  // the lane takes its next seed at once
          continue;
        }
        busy = true;
        deadline = std::min(deadline, next);
      }
      if (!busy && deadline != now) {
        const std::optional<std::int64_t> retry = next_retry();
        if (stopping || !retry) break;
        const std::int64_t wait = std::max<std::int64_t>(*retry - wall_ms(), 0);
        deadline = std::min(deadline, now + std::chrono::milliseconds(wait));
      }
      if (now >= next_cookie_save) {
        keep_cookies();
        next_cookie_save = now + std::chrono::minutes(1);
      }
      progress_.show(lanes_, manifest_.seeds(), elapsed(started));
      tasks_.run_until(deadline);
    }
    progress_.show(lanes_, manifest_.seeds(), elapsed(started), true);
    return summary(started, stopping);
  }

  CrawlRun::Post post() { return tasks_.poster(); }

 private:
  static double elapsed(Clock::time_point started) {
    return std::chrono::duration<double>(Clock::now() - started).count();
  }

  // The seed a free lane takes now: one left unfinished, else the next waiting, else a blocked
  // one whose wait is over.
  SeedRecord* next_seed() {
    auto& seeds = manifest_.seeds();
    const std::int64_t now = wall_ms();
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t i = 0; i < seeds.size(); ++i) {
        SeedRecord& r = seeds[i];
        if (taken_.contains(r.entry.line)) continue;
        const bool unfinished = r.status == SeedStatus::running ||
                                r.status == SeedStatus::stopped || r.status == SeedStatus::failed;
        const bool eligible = pass == 0   ? unfinished && tried_[i] == 0
                              : pass == 1 ? r.status == SeedStatus::waiting
                                          : r.status == SeedStatus::blocked &&
                                                tried_[i] < options_.attempts && r.next_try <= now;
        if (eligible) return &r;
      }
    }
    return nullptr;
  }

  // When the next blocked seed may be tried, if any is left to try.
  std::optional<std::int64_t> next_retry() const {
    std::optional<std::int64_t> next;
    const auto& seeds = manifest_.seeds();
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      if (seeds[i].status == SeedStatus::blocked && tried_[i] < options_.attempts) {
        next = std::min(next.value_or(seeds[i].next_try), seeds[i].next_try);
      }
    }
    return next;
  }

  std::size_t index_of(const SeedRecord& r) { return &r - manifest_.seeds().data(); }

  std::string table_path(const SeedRecord& r) const {
    return (dir_ / (r.entry.name + std::string(options_.crawl.format.get().extension))).string();
  }
  std::string journal_path(const SeedRecord& r) const {
    return (dir_ / (r.entry.name + ".journal")).string();
  }

  void start_next(Lane& lane) {
    while (SeedRecord* r = next_seed()) {
      ++tried_[index_of(*r)];
      const std::string table = table_path(*r);
      try {
        check_export_file(table);
        auto crawl = std::make_unique<SeedCrawl>(*lane.fetch, post(), options_.crawl, r->entry.seed,
                                                 journal_path(*r), table);
        crawl->begin();
        if (crawl->resumed()) {
          std::fprintf(stderr, "vantorel-cli batch: %s goes on from its journal\n",
                       r->entry.name.c_str());
        }
        r->status = SeedStatus::running;
        ++r->attempts;
        manifest_.save(*r);
        lane.crawl = std::move(crawl);
        lane.record = r;
        taken_.insert(r->entry.line);
        return;
      } catch (const FileError& e) {
        fail(*r, e.what());
      } catch (const JournalError& e) {
        fail(*r, e.what());
      }
    }
  }

  void fail(SeedRecord& r, const std::string& why) {
    std::fprintf(stderr, "vantorel-cli batch: %s: %s\n", r.entry.name.c_str(), why.c_str());
    r.status = SeedStatus::failed;
    r.exit_status = 1;
    manifest_.save(r);
  }

  // The lane's crawl has ended: its table, its record, and the lane is free.
  void end(Lane& lane) {
    SeedRecord& r = *lane.record;
    const int status = lane.crawl->finish(r.entry.name);
    r.rows = lane.crawl->crawl().table().row_count();
    r.exit_status = status;
    switch (status) {
      case kExitCompleted:
        r.status = SeedStatus::done;
        std::fprintf(stderr, "vantorel-cli batch: %s done: %lld rows\n", r.entry.name.c_str(),
                     static_cast<long long>(r.rows));
        break;
      case kExitStopped:
        r.status = SeedStatus::stopped;
        break;
      case kExitNoService: {
        r.status = SeedStatus::blocked;
        const int doublings = std::min(r.attempts - 1, 12);
        const std::int64_t wait =
            std::min<std::int64_t>(std::int64_t{options_.retry_wait} << doublings, kMaxRetryWait);
        r.next_try = wall_ms() + wait * 1000;
        const bool again = tried_[index_of(r)] < options_.attempts;
        std::fprintf(stderr, "vantorel-cli batch: %s blocked%s\n", r.entry.name.c_str(),
                     again ? (", tried again in " + std::to_string(wait) + " s").c_str()
                           : ", no attempt left");
        break;
      }
      default:
        r.status = SeedStatus::failed;
        break;
    }
    manifest_.save(r);
    taken_.erase(r.entry.line);
    lane.crawl.reset();
    lane.record = nullptr;
  }

  int summary(Clock::time_point started, bool stopping) {
    std::size_t done = 0, stopped = 0, blocked = 0, failed = 0, other = 0;
    std::int64_t rows = 0;
    for (const SeedRecord& r : manifest_.seeds()) {
      rows += r.rows;
      switch (r.status) {
        case SeedStatus::done:
          ++done;
          break;
        case SeedStatus::stopped:
          ++stopped;
          break;
        case SeedStatus::blocked:
          ++blocked;
          break;
        case SeedStatus::failed:
          ++failed;
          break;
        default:
          ++other;
          break;
      }
    }
    std::fprintf(stderr,
                 "vantorel-cli batch: %zu seeds: %zu done, %zu stopped, %zu blocked, %zu failed, "
                 "%zu not crawled; %lld rows in all; %.1fs\n",
                 manifest_.seeds().size(), done, stopped, blocked, failed, other,
                 static_cast<long long>(rows), elapsed(started));
    if (stopping) return kExitStopped;
    if (failed > 0) return kExitBadArguments;
    if (blocked > 0) return kExitNoService;
    if (stopped > 0) return kExitStopped;
    return kExitCompleted;
  }

  const BatchOptions& options_;
  BatchManifest& manifest_;
  std::filesystem::path dir_;
  // Before the lanes, so that it outlives their crawls, whose answers it takes.
  PostedTasks tasks_;  // posted by the lanes' network threads
  std::vector<Lane> lanes_;
  std::vector<int> tried_;       // this run's crawls of each seed, by its place in the list
  std::set<std::size_t> taken_;  // lines of the seeds a lane holds
  BatchProgress progress_;
};

}  // namespace

std::string batch_help(bool exit_statuses) {
  BatchOptions unused;
  return std::string(kBatchSynopsis) + "\noptions:\n" + option_help(batch_option_table(unused)) +
         kBatchNotes + (exit_statuses ? std::string("\n") + kExitStatusHelpBatch : std::string());
}

int batch(const std::vector<std::string>& args) {
  BatchOptions options;
  ParsedLine line;
  const std::optional<std::string> error = parse(args, options, line);
  if (line.help) {
    std::fputs(batch_help(true).c_str(), stdout);
    return kExitCompleted;
  }
  if (error) {
    std::fprintf(stderr, "vantorel-cli batch: %s\n%s", error->c_str(), kBatchSynopsis);
    return kExitBadArguments;
  }
  SeedList list;
  try {
    list = read_seed_list(read_file(options.seeds, 256u << 20));
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli batch: %s\n", e.what());
    return kExitBadArguments;
  } catch (const SeedListError& e) {
    std::fprintf(stderr, "vantorel-cli batch: '%s': %s\n", options.seeds.c_str(), e.what());
    return kExitBadArguments;
  }
  if (list.seeds.empty()) {
    std::fprintf(stderr, "vantorel-cli batch: '%s' holds no seed\n", options.seeds.c_str());
    return kExitBadArguments;
  }
  if (options.list) {
    for (const SeedEntry& e : list.seeds) {
      std::string seed = e.seed;
      std::replace_if(
          seed.begin(), seed.end(), [](char c) { return c == '\t' || c == '\r'; }, ' ');
      std::printf("%s\t%s\n", e.name.c_str(), seed.c_str());
    }
    return std::fflush(stdout) == 0 ? kExitCompleted : kExitBadArguments;
  }
  const std::filesystem::path dir(options.out_dir);
  std::optional<FileLock> claim;
  std::optional<BatchManifest> manifest;
  try {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw FileError(file_error_text(options.out_dir, ec.value()));
    const std::string manifest_path = (dir / "manifest.sqlite").string();
    // One batch at a time in a folder.
    claim = FileLock::try_take(manifest_path + ".lock");
    if (!claim) {
      std::fprintf(stderr, "vantorel-cli batch: another batch is running in '%s'\n",
                   options.out_dir.c_str());
      return kExitBadArguments;
    }
    manifest.emplace(manifest_path, list);
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli batch: %s\n", e.what());
    return kExitBadArguments;
  } catch (const ManifestError& e) {
    std::fprintf(stderr, "vantorel-cli batch: %s\n", e.what());
    return kExitBadArguments;
  }
  if (list.folded > 0) {
    std::fprintf(stderr, "vantorel-cli batch: %zu repeated seeds left out\n", list.folded);
  }

  interrupted = false;
  struct sigaction action {};
  action.sa_handler = on_batch_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  // One service per proxy, or one for every lane; each paces its requests to a host by the
  // crawl's delay.
  GetLimits limits;
  limits.host_gap = std::chrono::milliseconds(options.crawl.delay);
  std::vector<std::unique_ptr<FetchService>> services;
  const std::size_t count = options.proxies.empty() ? 1 : options.proxies.size();
  for (std::size_t i = 0; i < count; ++i) {
    services.push_back(std::make_unique<FetchService>(
        limits, search_redirects(host_settings().baiduhost), PoolThread::own,
        options.proxies.empty() ? std::string() : options.proxies[i]));
  }
  // The kept cookies go to every lane; the first lane's are kept for the next run.
  KeptCookies cookies("batch", false);
  for (auto& fetch : services) {
    if (!cookies.load(*fetch, options.crawl.cookies)) return kExitBadArguments;
  }
  auto keep_cookies = [&] { cookies.keep(*services.front()); };
  int status = kExitBadArguments;
  try {
    Batch batch(options, *manifest, services);
    status = batch.run(keep_cookies);
  } catch (const ManifestError& e) {
    std::fprintf(stderr, "vantorel-cli batch: %s\n", e.what());
    status = kExitBadArguments;
  }
  keep_cookies();
  return status;
}

}  // namespace vantorel::cli
