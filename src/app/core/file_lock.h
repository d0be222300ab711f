// An advisory lock one process holds on a file for as long as the object lives (flock), so
// that two running programs never write the same file. Released when the holder exits, even
// by a crash.
#pragma once

#include <optional>
#include <string>

#include "app/core/atomic_file.h"

namespace vantorel {

class FileLock {
 public:
  // Takes the lock on `path` (made empty, mode 0600, where missing) without waiting: nullopt
  // when another holder has it. Throws FileError when the file cannot be opened.
  static std::optional<FileLock> try_take(const std::string& path);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace vantorel
