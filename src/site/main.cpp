// vantorel-site: the community site that Vantorel signs in to and shares its results on.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "site/add_user_command.h"
#include "site/command_line.h"
#include "site/site_server.h"

// Exit status: 2 for a bad command line, 1 for an exception caught below, 0 after help or version,
// otherwise what the command returns.
int main(int argc, char** argv) {
  using vantorel::site::CommandLine;
  const CommandLine line =
      vantorel::site::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  // Here the usage goes to stderr, next to the error; when asked for as help it goes to stdout.
  if (!line.error.empty()) {
    std::fprintf(stderr, "vantorel-site: %s\n%s", line.error.c_str(),
                 vantorel::site::usage_text().c_str());
    return 2;
  }
  try {
    switch (line.command) {
      case CommandLine::Command::kHelp:
        std::fputs(vantorel::site::usage_text().c_str(), stdout);
        return 0;
      case CommandLine::Command::kVersion:
        // The two literals are joined at compile time, so VANTOREL_VERSION must be defined as a
        // string literal.
        std::puts("vantorel-site " VANTOREL_VERSION);
        return 0;
      case CommandLine::Command::kAddUser:
        return vantorel::site::add_user(line.serve.db_path, line.name, line.email, stdin);
      case CommandLine::Command::kServe:
        return vantorel::site::serve(line.serve);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantorel-site: %s\n", e.what());
    return 1;
  }
  // Each case returns, so this is reached only with a command value that has no case.
  return 1;
}
