#include "site/support/site_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vantorel::site_test {
namespace {

using namespace std::chrono_literals;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& in_path,
            const std::string& out_path, const std::string& err_path) {
  std::vector<std::string> argv_strings{VANTOREL_SITE};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + std::string(VANTOREL_SITE));
  return pid;
}

// The exit status, or -1 when the process did not exit normally in time (it is killed).
int wait_for(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantorel-site-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

RunResult run_site_command(const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  const std::string in = dir.path() + "/stdin";
  const std::string out = dir.path() + "/stdout";
  const std::string err = dir.path() + "/stderr";
  write_file(in, input);
  const pid_t pid = spawn(args, in, out, err);
  RunResult result;
  result.status = wait_for(pid, 30s);
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

SiteProcess::SiteProcess(std::string db_path)
    : db_path_(db_path.empty() ? dir_.path() + "/site.db" : std::move(db_path)),
      err_path_(dir_.path() + "/site.log") {
  pid_ = spawn({"--listen", "127.0.0.1:0", "--db", db_path_}, "/dev/null",
               dir_.path() + "/site.out", err_path_);
  static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+)/)");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::smatch match;
    const std::string log_text = log();
    if (std::regex_search(log_text, match, listening)) {
      port_ = std::stoi(match[1]);
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("vantorel-site ended at start-up: " + log_text);
    }
    std::this_thread::sleep_for(10ms);
  }
  stop();
  throw std::runtime_error("vantorel-site did not start listening");
}

SiteProcess::~SiteProcess() { stop(); }

std::string SiteProcess::host() const { return "127.0.0.1:" + std::to_string(port_); }

void SiteProcess::add_user(const std::string& name_utf8, const std::string& email,
                           const std::string& password_utf8) const {
  const RunResult r =
      run_site_command({"--db", db_path_, "add-user", name_utf8, email}, password_utf8 + "\n");
  if (r.status != 0) throw std::runtime_error("add-user failed: " + r.err);
}

int SiteProcess::stop(int signal_number) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  const int status = wait_for(pid_, 10s);
  pid_ = -1;
  return status;
}

std::string SiteProcess::log() const { return slurp(err_path_); }

}  // namespace vantorel::site_test
