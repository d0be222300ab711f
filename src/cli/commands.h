// Subcommands of vantorel-cli. Each takes its own arguments (after the subcommand's name)
// and returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace vantorel::cli {

int read_page(const std::vector<std::string>& args);
int crawl(const std::vector<std::string>& args);
int batch(const std::vector<std::string>& args);
int merge(const std::vector<std::string>& args);

}  // namespace vantorel::cli
