// vantorel-cli: the keyword miner's work without windows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"

namespace {

constexpr const char* kUsage =
    "usage: vantorel-cli COMMAND [OPTIONS]\n"
    "       vantorel-cli COMMAND --help\n"
    "       vantorel-cli --help | --version\n"
    "\n"
    "commands:\n"
    "  read-page   what the page reader makes of a saved results page\n"
    "  crawl       crawl from a seed until the crawl completes, then write the table\n"
    "  batch       crawl every seed of a file, in lanes, each seed's table in one folder;\n"
    "              run again, it goes on where it was\n"
    "  merge       make one table of tables: merge TABLE... --out FILE [--format F]\n"
    "              (see vantorel-cli merge --help)\n"
    "\n"
    "  --help      show this help (COMMAND --help, anywhere on its line: the command's own)\n"
    "  --version   show the version\n";

// The tool's help: the commands, then each command's help, then the exit statuses once.
std::string tool_help() {
  std::string crawling, problem;
  if (!vantorel::cli::crawl_module_helps(crawling, problem)) {
    crawling = "(crawl's and batch's help cannot be loaded: " + problem + ")\n";
  }
  return std::string(kUsage) + "\n" + vantorel::cli::read_page_help(false) + "\n" + crawling +
         "\n" + vantorel::cli::kExitStatusHelpAll;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantorel::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return kExitBadArguments;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "read-page") return read_page(rest);
  if (args[0] == "crawl") return run_in_crawl_module("vantorel_cli_crawl", rest);
  if (args[0] == "batch") return run_in_crawl_module("vantorel_cli_batch", rest);
  if (args[0] == "merge") return run_in_crawl_module("vantorel_cli_merge", rest);
  if (args[0] == "--help" || args[0] == "-h" ||
      std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::fputs(tool_help().c_str(), stdout);
    return kExitCompleted;
  }
  if (args[0] == "--version") {
    std::puts("vantorel-cli " VANTOREL_VERSION);
    return kExitCompleted;
  }
  std::fprintf(stderr, "vantorel-cli: unknown command '%s' (see vantorel-cli --help)\n",
               args[0].c_str());
  return kExitBadArguments;
}
