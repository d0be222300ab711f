#include "site/command_line.h"

#include <charconv>

namespace vantorel::site {
namespace {

// "HOST:PORT" or "[IPv6]:PORT"; false when it is neither.
bool parse_listen(const std::string& text, ServeOptions& serve) {
  // The last colon parts host from port, so the colons of an IPv6 address stay in the host:
  // "[::1]:8080" gives "::1" and 8080.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  const std::string port_text = text.substr(colon + 1);
  int port = -1;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first non-digit without an error, so the end is compared too: "80x" is
  // refused, and so are an empty port and 65536. Port 0 passes.
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535)
    return false;
  serve.host = host;
  serve.port = port;
  return true;
}

bool parse_connections(const std::string& text, ServeOptions& serve) {
  unsigned count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (ec != std::errc() || end != text.data() + text.size() || count < 16 || count > 1'000'000)
    return false;
  serve.connections_max = count;
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size() && line.error.empty(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    std::string option = arg;
    if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      option = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if ((arg == "--listen" || arg == "--db" || arg == "--max-connections") &&
               i + 1 < args.size()) {
      value = args[++i];
    }
    if (option == "--help" || option == "-h") {
      line.command = CommandLine::Command::kHelp;
      return line;
    } else if (option == "--version") {
      line.command = CommandLine::Command::kVersion;
      return line;
    } else if (option == "--listen") {
      if (!parse_listen(value, line.serve)) line.error = "--listen needs HOST:PORT";
    } else if (option == "--max-connections") {
      if (!parse_connections(value, line.serve))
        line.error = "--max-connections needs a number from 16 to 1000000";
    } else if (option == "--db") {
      if (value.empty()) line.error = "--db needs a file name";
      line.serve.db_path = value;
    } else if (arg.rfind("-", 0) == 0) {
      line.error = "unknown option " + arg;
    } else {
      words.push_back(arg);
    }
  }
  if (!line.error.empty()) return line;
  if (words.empty()) return line;
  if (words[0] == "add-user" && words.size() == 3) {
    line.command = CommandLine::Command::kAddUser;
    line.name = words[1];
    line.email = words[2];
  } else if (words[0] == "add-user") {
    line.error = "add-user needs NAME and EMAIL";
  } else {
    line.error = "unknown command " + words[0];
  }
  return line;
}

std::string usage_text() {
  return R"(Usage:
  vantorel-site [--listen HOST:PORT] [--db FILE] [--max-connections N]
      Serves the community site: sign-in and forum post for Vantorel, registration,
      home, threads and account pages. Stops cleanly on SIGINT or SIGTERM.
  vantorel-site [--db FILE] add-user NAME EMAIL
      Creates an account; the password is read from standard input (one line).
  vantorel-site --help | --version

Options:
  --listen HOST:PORT  address to listen on (default 127.0.0.1:8080; port 0 picks a free one)
  --db FILE           SQLite database (default site.db in the working directory)
  --max-connections N connections open at once (default 4096; fewer when the limit of open
                      files allows fewer). Near it, the connections idle longest are closed
                      to make room. Off loopback, one address may hold 64 at most.

One line per request is written to standard error; passwords and the queries of the
sign-in and jump addresses never appear in it.
)";
}

}  // namespace vantorel::site
