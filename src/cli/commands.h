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

// A subcommand's help: its usage, what it does and its options, then its exit statuses when
// asked (the tool's own help lists them once for all).
std::string read_page_help(bool exit_statuses);
std::string crawl_help(bool exit_statuses);
std::string batch_help(bool exit_statuses);

}  // namespace vantorel::cli
