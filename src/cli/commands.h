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

// crawl, batch and merge, and their helps, live in a module (crawl_module.cpp) loaded only
// when one of them is asked for: the program itself links the core's page reading alone, so
// read-page starts without loading the network's, the databases' or the workbooks' libraries.
// `entry` names the module's function ("vantorel_cli_crawl", "vantorel_cli_batch",
// "vantorel_cli_merge"); exit status 1, said why, when the module cannot be loaded.
int run_in_crawl_module(const char* entry, const std::vector<std::string>& args);
// crawl's and batch's helps without their exit statuses, from the module; false (and `problem`
// set) when it cannot be loaded.
bool crawl_module_helps(std::string& text, std::string& problem);

}  // namespace vantorel::cli
