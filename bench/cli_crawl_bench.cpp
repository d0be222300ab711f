// CPU that `vantorel-cli crawl --delay 100` spends per page, against a local search service
// whose keyword graph never runs out within the run, beside a plain libcurl client (one
// process, one handle) fetching the same addresses from the same service. Prints figures;
// asserts nothing.
//
//   vantorel_bench_cli_crawl [SECONDS [ROUNDS]]
//
// Each round runs the crawl for SECONDS (default 20); ROUNDS (default 3) rounds, and the medians.
//
// VANTOREL_BENCH_CLI, when set, names a program run in the CLI's place with the same arguments
// (a wrapper that runs the CLI under a profiler, say).
#include <curl/curl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mining/core/search_service.h"
#include "support/search_service.h"
#include "support/subprocess.h"
#include "text/gbk_codec.h"

using vantorel::testing::SearchNode;
using vantorel::testing::SearchService;
using vantorel::testing::Subprocess;

namespace {

constexpr double kTargetRatio = 1.3;

std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Run as `--curl FILE [GAP_US]`: GETs each address of FILE (one a line) in turn with one easy
// handle, as a small libcurl program would, with the crawl's headers, waiting GAP_US
// microseconds before each after the first (none by default). Exits 0 when every page came.
int fetch_with_curl(const char* file, long gap_us) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(easy, CURLOPT_USERAGENT,
                   "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; Trident/4.0)");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
  std::ifstream in(file);
  int failed = 0;
  bool first = true;
  for (std::string url; std::getline(in, url);) {
    if (!first && gap_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
    first = false;
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    failed += curl_easy_perform(easy) != CURLE_OK || body.empty();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return failed == 0 ? 0 : 1;
}

struct Cost {
  int status = -1;
  double cpu_ms = 0;
  double user_ms = 0;
  double system_ms = 0;
  long max_kib = 0;
};

Cost wait_for(pid_t pid) {
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Cost c;
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.user_ms = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
  c.system_ms = usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  c.cpu_ms = c.user_ms + c.system_ms;
  c.max_kib = usage.ru_maxrss;
  return c;
}

void print(const char* who, const Cost& c, std::size_t pages) {
  std::printf(
      "%-6s exit %d  pages %zu  cpu %.1f ms (user %.1f, system %.1f)  per page %.3f ms  "
      "max resident %ld KiB\n",
      who, c.status, pages, c.cpu_ms, c.user_ms, c.system_ms,
      pages ? c.cpu_ms / static_cast<double>(pages) : 0.0, c.max_kib);
}

// One round: the crawl for `seconds`, then curl on the addresses it asked for, back to back
// and at its pace (its pages spread evenly over its run). Per-page CPU in ms.
struct Round {
  double crawl = 0;
  double curl = 0;
  double paced = 0;
};

Round run_round(const std::map<std::string, SearchNode>& graph, int seconds,
                const std::filesystem::path& dir) {
  SearchService service(graph);
  Cost crawl;
  {
    const char* program = std::getenv("VANTOREL_BENCH_CLI");
    Subprocess cli(program && *program ? program : VANTOREL_CLI,
                   {"crawl", "--seed", "工具", "--delay", "100", "--out",
                    (dir / "out.csv").string(), "--max-time", std::to_string(seconds)},
                   {{"VANTOREL_BAIDU_HOST", service.host()}}, dir.string());
    crawl = wait_for(cli.pid);
  }
  const std::vector<std::string> queries = service.queries();
  const std::string list = (dir / "addresses").string();
  {
    std::ofstream out(list);
    for (const std::string& q : queries)
      out << vantorel::search_address(service.host(), vantorel::utf8_to_gbk(q)) << '\n';
  }
  const long gap_us = queries.empty() ? 0 : static_cast<long>(seconds * 1e6 / queries.size());
  auto run_curl = [&](long gap) {
    Subprocess peer("/proc/self/exe", {"--curl", list, std::to_string(gap)}, {}, dir.string());
    return wait_for(peer.pid);
  };
  const Cost curl = run_curl(0);
  const Cost paced = run_curl(gap_us);
  std::printf("%zu addresses, curl paced one every %.1f ms\n", queries.size(), gap_us / 1e3);
  print("crawl", crawl, queries.size());
  print("curl", curl, queries.size());
  print("paced", paced, queries.size());
  std::fflush(stdout);
  const double pages = std::max<double>(1, static_cast<double>(queries.size()));
  return {crawl.cpu_ms / pages, curl.cpu_ms / pages, paced.cpu_ms / pages};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--curl")
    return fetch_with_curl(argv[2], argc > 3 ? std::atol(argv[3]) : 0);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // 工具N lists 工具(10N+1) to 工具(10N+10) with the count N + 1.
  std::map<std::string, SearchNode> graph;
  for (int n = 0; n < 20000; ++n) {
    SearchNode node;
    for (int k = 1; k <= 10; ++k) node.related.push_back("工具" + std::to_string(10 * n + k));
    node.count = std::to_string(n + 1);
    graph["工具" + std::to_string(n)] = node;
  }
  graph["工具"] = graph["工具0"];

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantorel-cli-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::printf(
      "vantorel-cli crawl --delay 100 --max-time %d, then libcurl on the same addresses; "
      "%d rounds\n",
      seconds, rounds);
  std::vector<double> crawl, curl, paced;
  for (int r = 0; r < rounds; ++r) {
    const Round round = run_round(graph, seconds, dir);
    crawl.push_back(round.crawl);
    curl.push_back(round.curl);
    paced.push_back(round.paced);
  }
  const double c = median(crawl), b = median(curl), p = median(paced);
  std::printf(
      "median cpu per page: crawl %.3f ms, curl back to back %.3f ms, curl at the crawl's "
      "pace %.3f ms\n",
      c, b, p);
  std::printf("crawl / curl: %.2f back to back, %.2f at the crawl's pace (target <= %.1f)\n",
              b > 0 ? c / b : 0, p > 0 ? c / p : 0, kTargetRatio);
  std::filesystem::remove_all(dir);
  return 0;
}
