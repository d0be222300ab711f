// Runs the site: HTTP on the listening address until SIGINT or SIGTERM.
#pragma once

#include <string>

namespace vantorel::site {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: a free port that the system picks (it is printed)
  std::string db_path = "site.db";
  unsigned connections_max = 4096;  // lowered to what the descriptor limit allows
};

// Serves until a stop signal; returns the exit status (0 after a clean shutdown).
int serve(const ServeOptions& options);

}  // namespace vantorel::site
