/*
 * Runs the site program in two ways: to its end with its streams captured, or as a background
 * server that lives as long as its SiteProcess. The constructor learns the port by polling the
 * stderr file, and host() builds on it. add_user runs a second, short-lived site command on the
 * same database file. stop() gives up the process object, so pid() and children() must be called
 * before it.
 */
#include "site/support/site_process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vantorel::site_test {
namespace {

using namespace std::chrono_literals;

using testing::Subprocess;

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

RunResult run_site_command(const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  write_file(dir / "stdin", input);
  testing::Subprocess site(VANTOREL_SITE, args, {},
                           {dir / "stdin", dir / "stdout", dir / "stderr"});
  RunResult result;
  result.status = site.wait(30s);
  result.out = site.out();
  result.err = site.err();
  return result;
}

// Members are initialised in their declared order, so dir_ exists before the two paths that are
// built from it.
SiteProcess::SiteProcess(std::string db_path, const std::vector<std::string>& options)
    : db_path_(db_path.empty() ? dir_ / "site.db" : std::move(db_path)),
      err_path_(dir_ / "site.log") {
  std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", db_path_};
  args.insert(args.end(), options.begin(), options.end());
  process_ = std::make_unique<testing::Subprocess>(
      VANTOREL_SITE, args, std::map<std::string, std::string>{},
      testing::Subprocess::Streams{"/dev/null", dir_ / "site.out", err_path_});
  // The closing slash is part of the pattern so that a half-written line cannot yield a cut-off
  // port: ":401" does not match, ":40123/" gives 40123.
  static const std::regex listening(R"(listening on http://\S+:(\d+)/)");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::smatch match;
    // match keeps iterators into the searched text, so the text must outlive it in a named string.
    const std::string log_text = log();
    if (std::regex_search(log_text, match, listening)) {
      port_ = std::stoi(match[1]);
      return;
    }
    // An early exit is reported at once with the log, instead of after the full ten seconds.
    if (!process_->running()) {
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

// Clearing process_ makes a repeated call return -1, so the destructor does nothing more after a
// test has stopped the site itself.
int SiteProcess::stop(int signal_number) {
  if (!process_) return -1;
  const int status = process_->stop(signal_number);
  process_.reset();
  return status;
}

std::string SiteProcess::log() const { return Subprocess::slurp(err_path_); }

std::vector<pid_t> SiteProcess::children() const {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can end between the listing and this read; its entry is then skipped.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid …; the command name may hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // For "4242 (a) b) S 4100" the text after the last parenthesis is " S 4100", which gives state
    // S and parent 4100.
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == pid()) found.push_back(std::stoi(name));
  }
  return found;
}

}  // namespace vantorel::site_test
