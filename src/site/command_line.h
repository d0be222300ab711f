// The command line of vantorel-site.
#pragma once

#include <string>
#include <vector>

#include "site/site_server.h"

namespace vantorel::site {

struct CommandLine {
  enum class Command { kServe, kAddUser, kHelp, kVersion };
  Command command = Command::kServe;
  ServeOptions serve;
  std::string name;   // add-user, as typed (UTF-8)
  std::string email;  // add-user
  std::string error;  // set when the arguments cannot be understood
};

CommandLine parse_command_line(const std::vector<std::string>& args);

// The --help text.
std::string usage_text();

}  // namespace vantorel::site
