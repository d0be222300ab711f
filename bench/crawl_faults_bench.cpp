// Peak memory of `vantorel-cli crawl --delay 100` against a search service that misbehaves in
// each known way, beside the target: under 100 MB with a margin, at most 90 MB. Prints figures;
// asserts nothing.
//
//   vantorel_bench_crawl_faults [SECONDS [JOBS [FAULT]]]
//
// SECONDS is each crawl's --max-time (default 45); JOBS how many faults run at once (default
// all of them); FAULT runs that fault alone. Peak RSS is the CLI's ru_maxrss from wait4, in MB of
// 10^6 bytes.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/faulty_search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

using vantorel::testing::FaultySearchService;
using vantorel::testing::kSearchFaults;
using vantorel::testing::Subprocess;
using vantorel::testing::TempDir;

namespace {

constexpr double kTargetMb = 90;

struct Run {
  const char* name = nullptr;
  std::unique_ptr<FaultySearchService> service;
  std::unique_ptr<Subprocess> cli;  // the launcher
  std::string result;               // where it writes the peak
};

// Run as `--launch RESULT PROGRAM ARGS...`: starts PROGRAM, waits for it, writes its peak RSS
// in KiB to RESULT and exits with its status. A child's ru_maxrss is never below the RSS its
// parent had when it started it, so the CLI is started from this small process, not from the
// bench, whose servers hold megabytes.
int launch(char** argv) {
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[3], nullptr, nullptr, argv + 3, environ) != 0) return 126;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (FILE* result = std::fopen(argv[2], "w")) {
    std::fprintf(result, "%ld\n", usage.ru_maxrss);
    std::fclose(result);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}

// The CLI's last progress line ("rows N  walk N  in flight N  failed N  elapsed Ns").
std::string last_progress(const std::string& err) {
  const std::size_t at = err.rfind("rows ");
  if (at == std::string::npos) return "-";
  return err.substr(at, err.find('\n', at) - at);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string(argv[1]) == "--launch") return launch(argv);
  const std::string seconds = argc > 1 ? argv[1] : "45";
  std::vector<vantorel::testing::SearchFaultName> faults;
  for (const auto& fault : kSearchFaults) {
    if (argc <= 3 || std::string(argv[3]) == fault.name) faults.push_back(fault);
  }
  const std::size_t count = faults.size();
  const std::size_t jobs =
      argc > 2 ? std::max<std::size_t>(1, std::strtoul(argv[2], nullptr, 10)) : count;
  TempDir dir;
  std::printf("vantorel-cli crawl --delay 100 --max-time %s, %zu at once\n", seconds.c_str(), jobs);
  std::printf("%-19s %4s %9s %8s %8s  %s\n", "fault", "exit", "requests", "peak MB", "target",
              "last progress");
  bool over = false;
  for (std::size_t first = 0; first < count; first += jobs) {
    std::vector<Run> runs;
    for (std::size_t i = first; i < std::min(count, first + jobs); ++i) {
      Run& run = runs.emplace_back();
      run.name = faults[i].name;
      run.service = std::make_unique<FaultySearchService>(faults[i].fault);
      const std::string folder = dir / run.name;
      std::filesystem::create_directory(folder);
      run.result = folder + "/peak-kib";
      run.cli = std::make_unique<Subprocess>(
          "/proc/self/exe",
          std::vector<std::string>{"--launch", run.result, VANTOREL_CLI, "crawl", "--seed",
                                   vantorel::testing::kFaultSeed, "--delay", "100", "--max-time",
                                   seconds, "--out", folder + "/table.csv"},
          std::map<std::string, std::string>{{"VANTOREL_BAIDU_HOST", run.service->host()}}, folder);
    }
    for (Run& run : runs) {
      int status = 0;
      waitpid(run.cli->pid, &status, 0);
      const double peak_mb = std::atof(Subprocess::slurp(run.result).c_str()) * 1024 / 1e6;
      over = over || peak_mb > kTargetMb;
      std::printf("%-19s %4d %9zu %8.1f %5s%.0f  %s\n", run.name,
                  WIFEXITED(status) ? WEXITSTATUS(status) : -1, run.service->requests(), peak_mb,
                  "<= ", kTargetMb, last_progress(run.cli->err()).c_str());
      std::fflush(stdout);
    }
  }
  std::printf("%s\n", over ? "some fault went over the target" : "every fault under the target");
  return 0;
}
