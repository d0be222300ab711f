// CPU that `vantorel-cli crawl --delay 100` spends per page, against a local search service
// whose keyword graph never runs out within the run. Prints figures; asserts nothing.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "support/search_service.h"
#include "support/subprocess.h"

using vantorel::testing::SearchNode;
using vantorel::testing::SearchService;
using vantorel::testing::Subprocess;

// Serves a made-up keyword graph from this process, runs the CLI against it as a child, and
// divides the CPU time the kernel charged to that child by the queries the service received. The
// service's own CPU stays out of the figure because wait4 reports the child alone.
int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  // 工具N lists 工具(10N+1) to 工具(10N+10) with the count N + 1.
  std::map<std::string, SearchNode> graph;
  // Node 0 lists 1 to 10 and node 1 lists 11 to 20, so no keyword is listed twice; names from
  // 20000 up are listed but have no node.
  for (int n = 0; n < 20000; ++n) {
    SearchNode node;
    for (int k = 1; k <= 10; ++k) node.related.push_back("工具" + std::to_string(10 * n + k));
    node.count = std::to_string(n + 1);
    graph["工具" + std::to_string(n)] = node;
  }
  // The crawl starts from the bare seed, which the loop never makes.
  graph["工具"] = graph["工具0"];
  SearchService service(graph);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantorel-cli-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Subprocess cli(VANTOREL_CLI,
                 {"crawl", "--seed", "工具", "--delay", "100", "--out", (dir / "out.csv").string(),
                  "--max-time", std::to_string(seconds)},
                 {{"VANTOREL_BAIDU_HOST", service.host()}}, dir.string());
  int status = 0;
  rusage usage{};
  // Blocks until the CLI exits, so the usage and the query count below cover the whole run.
  wait4(cli.pid, &status, 0, &usage);
  // 1 s and 250000 us give 1250 ms.
  const double cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  const std::size_t pages = service.queries().size();
  // -1 stands for a child ended by a signal.
  std::printf("crawl run: %d s at --delay 100, exit status %d\n", seconds,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("pages served: %zu\n", pages);
  std::printf("cpu used: %.1f ms (user %.1f, system %.1f)\n", cpu_ms,
              usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3,
              usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3);
  std::printf("cpu per page: %.3f ms\n", pages ? cpu_ms / static_cast<double>(pages) : 0.0);
  std::printf("max resident: %ld KiB\n", usage.ru_maxrss);
  std::filesystem::remove_all(dir);
  return 0;
}
