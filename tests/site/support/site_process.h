// A real vantorel-site process for a test: its own temporary folder and database, a port that
// the system picks (read from the site's first log line), stopped with SIGTERM at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace vantorel::site_test {

// Runs vantorel-site with the arguments to its end; `input` is its standard input.
struct RunResult {
  int status = -1;  // exit status, -1 when it did not exit normally in time
  std::string out;
  std::string err;
};
RunResult run_site_command(const std::vector<std::string>& args, const std::string& input = {});

using testing::TempDir;

class SiteProcess {
 public:
  // Starts the site on 127.0.0.1, a free port, with `db_path` (default: site.db in a new
  // temporary folder) and any further options (a later --listen wins; its port must be 0);
  // throws when it does not come up within a few seconds.
  explicit SiteProcess(std::string db_path = {}, const std::vector<std::string>& options = {});
  ~SiteProcess();
  SiteProcess(const SiteProcess&) = delete;
  SiteProcess& operator=(const SiteProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return process_->pid; }
  // "127.0.0.1:PORT"
  std::string host() const;
  const std::string& db_path() const { return db_path_; }

  // Creates an account through `vantorel-site add-user` (name and password UTF-8).
  void add_user(const std::string& name_utf8, const std::string& email,
                const std::string& password_utf8) const;

  // Sends the signal and returns the exit status (-1 when it did not exit normally in time).
  int stop(int signal_number = 15);
  // The site's own child processes now (its password hashing workers), read from /proc.
  std::vector<pid_t> children() const;
  // Everything the site has written to stderr so far.
  std::string log() const;

 private:
  TempDir dir_;
  std::string db_path_;
  std::string err_path_;
  std::unique_ptr<testing::Subprocess> process_;
  int port_ = 0;
};

}  // namespace vantorel::site_test
