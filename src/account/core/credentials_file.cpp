#include "account/core/credentials_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/bytes.h"

namespace vantorel {
namespace {

constexpr std::string_view kRememberedMark = "1";
constexpr std::size_t kMaxFileBytes = 1u << 20;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void cannot_create(const std::string& path, int error) {
  throw CredentialsFileError("Cannot create file " + quoted(path) + ". " + std::strerror(error));
}

[[noreturn]] void cannot_open(const std::string& path, int error) {
  const std::string text = "Cannot open file " + quoted(path) + ". " + std::strerror(error);
  if (error == ENOENT) throw CredentialsFileMissing(text);
  throw CredentialsFileError(text);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string credentials_text(bool remember, std::string_view account,
                             std::string_view password_line) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out.append(text);
    out.append("\r\n");
  };
  if (remember) {
    line(account);
    line(password_line);
    line(kRememberedMark);
  } else {
    for (int i = 0; i < 3; ++i) line(kForgottenLine);
  }
  return out;
}

void write_credentials_file(const std::string& path, std::string_view text) {
  // mkstemp creates the new file with mode 0600; the rename replaces the old file, whatever
  // its mode was, and never writes through a link in its place.
  std::vector<char> temp(path.begin(), path.end());
  const std::string_view suffix = ".XXXXXX";
  temp.insert(temp.end(), suffix.begin(), suffix.end());
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) cannot_create(path, errno);
  const bool written = write_all(fd, text) && ::fsync(fd) == 0;
  const int write_error = errno;
  if (::close(fd) != 0 && written) {
    const int close_error = errno;
    ::unlink(temp.data());
    cannot_create(path, close_error);
  }
  if (!written) {
    ::unlink(temp.data());
    cannot_create(path, write_error);
  }
  if (::rename(temp.data(), path.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temp.data());
    cannot_create(path, rename_error);
  }
}

StoredCredentials parse_credentials(std::string_view bytes, const std::string& path) {
  const std::vector<std::string_view> lines = split_lines(bytes);
  if (lines.size() < 3) {
    throw CredentialsFileError("File " + quoted(path) + " holds fewer than three lines.");
  }
  StoredCredentials stored;
  if (lines[2] != kRememberedMark) return stored;
  stored.remembered = true;
  stored.account = std::string(lines[0]);
  stored.password_line = std::string(lines[1]);
  return stored;
}

StoredCredentials read_credentials_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) cannot_open(path, errno);
  std::string bytes;
  char buffer[4096];
  int error = 0;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxFileBytes) {
      error = EFBIG;
      break;
    }
  }
  ::close(fd);
  if (error != 0) cannot_open(path, error);
  return parse_credentials(bytes, path);
}

}  // namespace vantorel
