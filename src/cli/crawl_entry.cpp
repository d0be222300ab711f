// The crawl module's one entry, which vantorel-cli finds by name once it has loaded the module.
#include <string>
#include <vector>

#include "cli/commands.h"

extern "C" __attribute__((visibility("default"))) int vantorel_cli_crawl(
    const std::vector<std::string>* args) {
  return vantorel::cli::crawl(*args);
}
