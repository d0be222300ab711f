#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"

namespace vantorel::cli {
namespace {

constexpr const char* kModule = "vantorel-cli-crawl.so";

// The program's own folder, from the kernel (not argv[0], which the caller chooses).
std::filesystem::path program_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// The module's function of that name: the module is looked for beside the program (the build
// tree), then where it is installed; it stays loaded until the process ends, as its threads
// and handlers may outlive a call. Null, and `problem` set, when it cannot be had.
void* module_entry(const char* name, std::string& problem) {
  static void* module = nullptr;
  if (!module) {
    const std::filesystem::path folder = program_folder();
    if (folder.empty()) {
      problem = "the program's folder cannot be found";
      return nullptr;
    }
    for (const std::filesystem::path& path :
         {folder / kModule, folder / VANTOREL_CLI_MODULE_DIR / kModule}) {
      std::error_code error;
      if (!std::filesystem::exists(path, error)) {
        problem = path.lexically_normal().string() + " is missing";
        continue;
      }
      module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        const char* why = dlerror();
        problem = why ? why : path.string();
        return nullptr;
      }
      break;
    }
    if (!module) return nullptr;
  }
  void* entry = dlsym(module, name);
  if (!entry) problem = std::string(kModule) + " has no " + name;
  return entry;
}

}  // namespace

int run_in_crawl_module(const char* entry, const std::vector<std::string>& args) {
  std::string problem;
  using Entry = int (*)(const std::vector<std::string>*);
  if (auto run = reinterpret_cast<Entry>(module_entry(entry, problem))) return run(&args);
  std::fprintf(stderr, "vantorel-cli: the module of crawl, batch and merge cannot be loaded: %s\n",
               problem.c_str());
  return kExitBadArguments;
}

bool crawl_module_helps(std::string& text, std::string& problem) {
  using Entry = void (*)(std::string*);
  auto helps = reinterpret_cast<Entry>(module_entry("vantorel_cli_helps", problem));
  if (!helps) return false;
  helps(&text);
  return true;
}

}  // namespace vantorel::cli
