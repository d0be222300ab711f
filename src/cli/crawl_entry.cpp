// The module's entries (crawl, batch, merge, and their helps), which vantorel-cli finds by name
// once it has loaded the module.
#include <string>
#include <vector>

#include "cli/commands.h"

#define VANTOREL_ENTRY extern "C" __attribute__((visibility("default")))

VANTOREL_ENTRY int vantorel_cli_crawl(const std::vector<std::string>* args) {
  return vantorel::cli::crawl(*args);
}

VANTOREL_ENTRY int vantorel_cli_batch(const std::vector<std::string>* args) {
  return vantorel::cli::batch(*args);
}

VANTOREL_ENTRY int vantorel_cli_merge(const std::vector<std::string>* args) {
  return vantorel::cli::merge(*args);
}

VANTOREL_ENTRY void vantorel_cli_helps(std::string* text) {
  *text = vantorel::cli::crawl_help(false) + "\n" + vantorel::cli::batch_help(false);
}
