// `vantorel-cli batch` over many seeds against a local search service, each lane through a
// local SOCKS proxy of its own (so each keeps its own pace, as lanes on their own addresses
// do): wall time beside the pace's floor (requests × delay ÷ lanes) and the batch's peak
// memory beside its bound. Prints figures; asserts nothing.
//
//   vantorel_bench_batch [SEEDS [LANES [DELAY_MS]]]      (defaults 200, 4, 100)
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/search_service.h"
#include "support/socks_proxy.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

using vantorel::testing::SearchNode;
using vantorel::testing::SearchService;
using vantorel::testing::SocksProxy;
using vantorel::testing::Subprocess;

int main(int argc, char** argv) {
  const int seeds = argc > 1 ? std::atoi(argv[1]) : 200;
  const int lanes = argc > 2 ? std::atoi(argv[2]) : 4;
  const int delay = argc > 3 ? std::atoi(argv[3]) : 100;
  if (seeds < 1 || lanes < 1 || lanes > 64 || delay < 100) {
    std::fprintf(stderr, "usage: vantorel_bench_batch [SEEDS [LANES [DELAY_MS]]]\n");
    return 1;
  }
  // Each seed: its page brings two rows, one of which brings a third: four pages a seed.
  std::map<std::string, SearchNode> graph;
  vantorel::testing::TempDir temp;
  const std::string seed_file = temp / "seeds.txt";
  {
    std::ofstream out(seed_file);
    for (int i = 0; i < seeds; ++i) {
      const std::string seed = "种子" + std::to_string(i);
      graph[seed] = {{seed + " 一", seed + " 二"}, "约10个"};
      graph[seed + " 一"] = {{seed + " 一 三"}, ""};
      graph[seed + " 二"] = {{}, ""};
      graph[seed + " 一 三"] = {{}, ""};
      out << seed << '\n';
    }
  }
  SearchService service(graph);
  std::vector<std::unique_ptr<SocksProxy>> proxies;
  std::vector<std::string> args = {"batch",
                                   "--seeds",
                                   seed_file,
                                   "--out-dir",
                                   temp / "out",
                                   "--delay",
                                   std::to_string(delay),
                                   "--no-suffix"};
  for (int i = 0; i < lanes; ++i) {
    proxies.push_back(std::make_unique<SocksProxy>());
    args.push_back("--proxy");
    args.push_back("socks5://" + proxies.back()->address());
  }
  const auto started = std::chrono::steady_clock::now();
  Subprocess cli(VANTOREL_CLI, args, {{"VANTOREL_BAIDU_HOST", service.host()}},
                 Subprocess::Streams{"/dev/null", temp / "stdout", temp / "stderr"});
  int status = 0;
  rusage usage{};
  wait4(cli.pid, &status, 0, &usage);
  cli.pid = -1;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Every request the service received: results pages and home-page visits.
  const std::size_t requests = service.cookie_lines().size();
  const std::size_t pages = service.queries().size();
  const double floor = static_cast<double>(requests) * delay / 1000.0 / lanes;
  const double peak_mb = usage.ru_maxrss / 1024.0;
  const double bound_mb = 90.0 + 10.0 * lanes;
  std::printf("batch: %d seeds, %d lanes, --delay %d: exit %d\n", seeds, lanes, delay,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("results pages %zu  ", pages);
  std::printf("requests %zu  wall %.2f s  floor %.2f s  ratio %.3f (target <= 1.1)\n", requests,
              wall, floor, wall / floor);
  std::printf("peak resident %.1f MB  bound %.0f MB (90 + 10 a lane)  %s\n", peak_mb, bound_mb,
              peak_mb <= bound_mb ? "within" : "over");
  return 0;
}
