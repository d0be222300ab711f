/*
 * Converts a typed name and one line of password to GBK and passes them to register_account, whose
 * rules therefore hold for the command too. Both are converted before the database is opened. Exit
 * status 2 means input that could not be read or converted, 1 a refused account and 0 success.
 */
#include "site/add_user_command.h"

#include <termios.h>
#include <unistd.h>

#include "app/core/sodium_init.h"
#include "site/accounts.h"
#include "site/passwords.h"
#include "text/gbk_codec.h"

namespace vantorel::site {
namespace {

// Turns terminal echo off for as long as it lives.
class NoEcho {
 public:
  explicit NoEcho(int fd) : fd_(fd) {
    active_ = isatty(fd_) && tcgetattr(fd_, &saved_) == 0;
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~NoEcho() {
    if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  // A copy's destructor would turn echo back on while the original still needs it off.
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// One line without its line break; false at the end of input with nothing read.
bool read_line(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(in)) != EOF) {
    // An empty line still counts as read: a lone line break gives true and an empty text, which
    // check_password refuses later.
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// GBK bytes of UTF-8 text, or nothing when the text is not UTF-8 or GBK cannot hold it.
bool to_gbk(const std::string& utf8, std::string& out) {
  if (!is_valid_utf8(utf8)) return false;
  out = utf8_to_gbk(utf8);
  // Converting back and comparing catches characters that GBK lacks; on failure `out` has already
  // been overwritten.
  return gbk_to_utf8(out) == utf8;
}

}  // namespace

int add_user(const std::string& db_path, const std::string& name_utf8, const std::string& email,
             std::FILE* in) {
  std::string name;
  if (!to_gbk(name_utf8, name)) {
    std::fprintf(stderr, "vantorel-site: the name must be UTF-8 text that GBK can hold\n");
    return 2;
  }
  std::string password_utf8;
  {
    // Lives only for this block, early return included, so echo is restored before the later
    // messages are printed.
    NoEcho quiet(fileno(in));
    if (quiet.active()) std::fprintf(stderr, "Password: ");
    const bool read = read_line(in, password_utf8);
    // With echo off the user's Enter does not show, so the line break is written here.
    if (quiet.active()) std::fprintf(stderr, "\n");
    if (!read) {
      std::fprintf(stderr, "vantorel-site: no password on standard input\n");
      return 2;
    }
  }
  std::string password;
  if (!to_gbk(password_utf8, password)) {
    std::fprintf(stderr, "vantorel-site: the password must be UTF-8 text that GBK can hold\n");
    return 2;
  }
  ensure_sodium();
  Store store(db_path);
  // Only one line is read, so the password also serves as its own confirmation.
  const AccountChange created = register_account(store, name, email, password, password);
  if (!created.done) {
    std::fprintf(stderr, "vantorel-site: %s\n", created.problem.c_str());
    return 1;
  }
  std::printf("created account %lld: %s <%s>\n", static_cast<long long>(created.account_id),
              name_utf8.c_str(), email.c_str());
  return 0;
}

}  // namespace vantorel::site
