/*
 * Opens or creates the lock file and takes an exclusive flock on it; the lock lasts as long as the
 * descriptor moved into the FileLock.
 */
#include "app/core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace vantorel {

std::optional<FileLock> FileLock::try_take(const std::string& path) {
  // O_NOFOLLOW makes a symbolic link at the path an error.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) throw FileError(file_error_text(path, errno), errno);
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    throw FileError(file_error_text(path, errno), errno);
  }
  return FileLock(std::move(fd));
}

}  // namespace vantorel
