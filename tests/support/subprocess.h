// Runs a program as a user would, with extra environment variables and its standard streams
// in files; waits for it with a time limit, or stops it with a signal. A program given no state
// folder (XDG_STATE_HOME, neither inherited nor in the extra variables) gets a fresh one of its
// own, so what it keeps there (the search service's cookies) never reaches another test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace vantorel::testing {

class Subprocess {
 public:
  // Where the standard streams go; an empty `err` shares the file of `out`.
  struct Streams {
    std::string in = "/dev/null";
    std::string out;
    std::string err;
  };

  // Starts the program (looked for on PATH when the name has no slash); throws when it cannot
  // be started.
  Subprocess(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, Streams streams)
      : streams_(std::move(streams)) {
    std::vector<std::string> env_strings;
    // A variable given replaces the one of the same name (PATH among them).
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (!env.contains(std::string(entry.substr(0, entry.find('='))))) {
        env_strings.emplace_back(entry);
      }
    }
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    if (!env.contains("XDG_STATE_HOME") && !std::getenv("XDG_STATE_HOME")) {
      state_ = std::make_unique<TempDir>();
      env_strings.push_back("XDG_STATE_HOME=" + state_->path().string());
    }
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, streams_.in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, streams_.out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (streams_.err.empty()) {
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, streams_.err.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr,
                                pointers(argv_strings).data(), pointers(env_strings).data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
  }

  // Standard output and error in `dir`/stdout and `dir`/stderr.
  Subprocess(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::string& dir)
      : Subprocess(program, args, env, Streams{"/dev/null", dir + "/stdout", dir + "/stderr"}) {}

  ~Subprocess() { stop(); }
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // The process id; -1 once it has been waited for.
  pid_t pid = -1;

  // True while the program runs; once it has ended, wait() returns its status at once.
  bool running() {
    if (pid <= 0) return false;
    if (waitpid(pid, &status_, WNOHANG) == 0) return true;
    pid = -1;
    return false;
  }

  // The exit status, or -1 when it did not exit normally within the timeout (it is killed).
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status_, 0);
        pid = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  // Sends the signal when the program still runs, then waits as wait() does.
  int stop(int signal_number = SIGTERM,
           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (pid > 0) kill(pid, signal_number);
    return wait(timeout);
  }

  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string out() const { return slurp(streams_.out); }
  std::string err() const { return slurp(streams_.err.empty() ? streams_.out : streams_.err); }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  }

  Streams streams_;
  std::unique_ptr<TempDir> state_;
  int status_ = 0;
};

}  // namespace vantorel::testing
