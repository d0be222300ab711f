// Subcommands of vantorel-cli. Each takes its own arguments (after the subcommand's name)
// and returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace vantorel::cli {

int read_page(const std::vector<std::string>& args);
int crawl(const std::vector<std::string>& args);
// The crawl from its module (crawl_module.cpp), loaded on this call: the program links no
// network library, so the other commands start without loading one.
int crawl_in_module(const std::vector<std::string>& args);

}  // namespace vantorel::cli
