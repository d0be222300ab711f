// vantorel-cli run as the CLI tests run it: against the local search service (its address in
// VANTOREL_BAIDU_HOST), with a crawl quick enough for a test. The including target defines
// VANTOREL_CLI, the program's path.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/search_service.h"
#include "support/subprocess.h"

namespace vantorel::testing {

// The program with `args` against `service`, `env` added, its streams in `dir` (or `streams`).
inline Subprocess run_cli(const SearchService& service, const std::vector<std::string>& args,
                          const std::string& dir, std::map<std::string, std::string> env = {}) {
  env.emplace("VANTOREL_BAIDU_HOST", service.host());
  return Subprocess(VANTOREL_CLI, args, env, dir);
}
inline Subprocess run_cli(const SearchService& service, const std::vector<std::string>& args,
                          Subprocess::Streams streams,
                          std::map<std::string, std::string> env = {}) {
  env.emplace("VANTOREL_BAIDU_HOST", service.host());
  return Subprocess(VANTOREL_CLI, args, env, std::move(streams));
}

// The arguments of a crawl of `seed` without the suffix pass, `delay` ms between requests, its
// table to `out` (standard output when empty), then `extra`.
inline std::vector<std::string> crawl_args(const std::string& seed, const std::string& out,
                                           const std::vector<std::string>& extra = {},
                                           const std::string& delay = "100") {
  std::vector<std::string> args = {"crawl", "--seed", seed, "--delay", delay, "--no-suffix"};
  if (!out.empty()) args.insert(args.end(), {"--out", out});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace vantorel::testing
