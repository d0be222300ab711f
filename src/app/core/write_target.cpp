#include "app/core/write_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/core/atomic_file.h"

namespace vantorel {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

std::string read_link(const WriteTarget& target) {
  std::string link(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(target.path.c_str(), link.data(), link.size());
    if (n < 0) fail_write(target, errno);
    if (static_cast<std::size_t>(n) < link.size()) {
      link.resize(static_cast<std::size_t>(n));
      return link;
    }
    link.resize(link.size() * 2);
  }
}

// A relative link is read from the folder that holds it.
std::string resolve(const std::string& link_path, const std::string& link) {
  if (link.empty() || link.front() == '/') return link;
  const std::size_t slash = link_path.rfind('/');
  return slash == std::string::npos ? link : link_path.substr(0, slash + 1) + link;
}

}  // namespace

[[noreturn]] void fail_write(const WriteTarget& target, int error, std::string_view reason) {
  std::string text = "Cannot create file \"" + target.given + "\"";
  if (target.path != target.given) text += " (a link to \"" + target.path + "\")";
  text += ". ";
  if (reason.empty()) {
    text += std::strerror(error);
  } else {
    text.append(reason);
  }
  throw FileError(text, error, target.given);
}

WriteTarget find_write_target(const std::string& path, bool follow_links) {
  WriteTarget target{path, path};
  for (int links = 0;; ++links) {
    if (::lstat(target.path.c_str(), &target.old) != 0) {
      // Nothing there: a new file, in a folder that is tried when the file is created.
      if (errno == ENOENT) return target;
      fail_write(target, errno);
    }
    if (!S_ISLNK(target.old.st_mode)) break;
    if (!follow_links) return target;
    if (links == kMaxLinks) fail_write(target, ELOOP);
    target.path = resolve(target.path, read_link(target));
  }
  const mode_t type = target.old.st_mode & S_IFMT;
  if (type == S_IFREG) {
    target.existing = true;
    return target;
  }
  if (type == S_IFDIR) fail_write(target, EISDIR);
  // Never opened: a named pipe would block the write, and a device is not a table file.
  fail_write(target, 0,
             type == S_IFIFO    ? "It is a named pipe (FIFO), not a regular file"
             : type == S_IFSOCK ? "It is a socket, not a regular file"
                                : "It is a device, not a regular file");
}

void require_writable(const WriteTarget& target) {
  if (target.existing && ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
    fail_write(target, errno);
  }
}

}  // namespace vantorel
