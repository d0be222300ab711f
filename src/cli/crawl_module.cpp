#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"

namespace vantorel::cli {
namespace {

constexpr const char* kModule = "vantorel-cli-crawl.so";

// The program's own folder, from the kernel (not argv[0], which the caller chooses).
std::filesystem::path program_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

int crawl_in_module(const std::vector<std::string>& args) {
  const std::filesystem::path folder = program_folder();
  std::string problem = "the program's folder cannot be found";
  for (const std::filesystem::path& path :
       {folder / kModule, folder / VANTOREL_CLI_MODULE_DIR / kModule}) {
    if (folder.empty()) break;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
      problem = path.string() + " is missing";
      continue;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      problem = why ? why : path.string();
      break;
    }
    using Entry = int (*)(const std::vector<std::string>*);
    auto entry = reinterpret_cast<Entry>(dlsym(module, "vantorel_cli_crawl"));
    if (!entry) {
      problem = path.string() + " is no crawl module";
      break;
    }
    // The module stays loaded until the process ends: its threads and handlers may outlive
    // the call.
    return entry(&args);
  }
  std::fprintf(stderr, "vantorel-cli: the crawl cannot be loaded: %s\n", problem.c_str());
  return 1;
}

}  // namespace vantorel::cli
