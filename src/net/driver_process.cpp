#include "net/driver_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace vantorel {
namespace {

// Reads the server's group id, which the keeper writes once the server is forked.
bool read_whole(int fd, void* into, std::size_t size) {
  auto* at = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The keeper's life, after fork: only calls that are safe in the child of a threaded process.
[[noreturn]] void keep(int watch, int report, int log, const char* program, char* const argv[],
                       char* const envp[]) {
  const pid_t driver = ::fork();
  if (driver == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    ::close(watch);
    ::execve(program, argv, envp);
    ::_exit(127);
  }
  if (driver < 0) ::_exit(1);
  ::setpgid(driver, driver);  // also here, so the group exists whichever runs first
  // The terminal's signals are for us, who end the browser in order; the keeper waits for
  // the pipe alone.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  (void)!::write(report, &driver, sizeof driver);
  ::close(report);
  for (char byte;;) {
    const ssize_t n = ::read(watch, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::kill(-driver, SIGKILL);
  // What is left comes to the keeper; a helper that lingers is not waited for long.
  ::alarm(10);
  while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  ::_exit(0);
}

// Whether the process is there and not a zombie (its parent, the keeper, has not reaped it).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
         text[close + 2] != 'X';
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

std::size_t vm_hwm(const std::string& status_file) {
  std::ifstream in(status_file);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

}  // namespace

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

DriverProcess::~DriverProcess() { stop(); }

std::optional<std::string> DriverProcess::start(const std::string& program,
                                                std::vector<std::string> args,
                                                const std::string& log_file,
                                                std::chrono::milliseconds wait) {
  stop();
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  argv_texts.push_back("--port=0");
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  const std::vector<char*> argv = c_strings(argv_texts);
  const std::vector<char*> envp = c_strings(env_texts);

  // Asked for port 0, chromedriver picks a port, then binds it for IPv4 and IPv6 in turn; when
  // another program holds that number on one of them it exits ("port not available"), and is
  // started again.
  static const std::regex started(R"(started successfully on port (\d+))");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (int attempt = 0; attempt < 5 && std::chrono::steady_clock::now() < deadline; ++attempt) {
    const int log = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) return "'" + log_file + "': " + std::strerror(errno);
    int watch[2];
    int report[2];
    if (::pipe2(watch, O_CLOEXEC) != 0) {
      ::close(log);
      return std::string("pipe: ") + std::strerror(errno);
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
      ::close(log);
      ::close(watch[0]);
      ::close(watch[1]);
      return std::string("pipe: ") + std::strerror(errno);
    }
    const pid_t keeper = ::fork();
    if (keeper == 0) {
      ::close(watch[1]);
      ::close(report[0]);
      keep(watch[0], report[1], log, program.c_str(), argv.data(), envp.data());
    }
    ::close(log);
    ::close(watch[0]);
    ::close(report[1]);
    if (keeper < 0) {
      ::close(watch[1]);
      ::close(report[0]);
      return std::string("fork: ") + std::strerror(errno);
    }
    keeper_ = keeper;
    pipe_ = watch[1];
    pid_t group = 0;
    const bool reported = read_whole(report[0], &group, sizeof group);
    ::close(report[0]);
    if (!reported) {
      stop();
      return "the browser's keeper process did not start";
    }
    group_ = group;
    bool gone = false;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(log_file);
      std::stringstream text;
      text << in.rdbuf();
      const std::string said = text.str();
      std::smatch match;
      if (std::regex_search(said, match, started)) {
        port_ = std::stoi(match[1]);
        return std::nullopt;
      }
      if (said.find("port not available") != std::string::npos || !running(group_)) {
        gone = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    if (!gone) break;
  }
  return "'" + program + "' did not start (its log: '" + log_file + "')";
}

void DriverProcess::kill_now() {
  const int fd = pipe_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void DriverProcess::stop() {
  kill_now();
  if (keeper_ > 0) {
    while (::waitpid(keeper_, nullptr, 0) < 0 && errno == EINTR) {
    }
    keeper_ = 0;
  }
  group_ = 0;
  port_ = 0;
}

std::size_t group_peak_memory(pid_t group) {
  if (group <= 0) return 0;
  std::size_t total = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '0' || name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + name;
    std::ifstream stat(dir + "/stat");
    std::string text;
    std::getline(stat, text);
    // pid (comm) state ppid pgrp ...: the name may hold blanks and parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long ppid = 0;
    long pgrp = 0;
    if (!(fields >> state >> ppid >> pgrp) || pgrp != group) continue;
    total += vm_hwm(dir + "/status");
  }
  ::closedir(proc);
  return total;
}

std::size_t own_peak_memory() { return vm_hwm("/proc/self/status"); }

}  // namespace vantorel
