// What is at the path a whole file is about to be written to, looked at before a byte is
// written: the rules for an existing target in atomic_file.h are decided here.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace vantorel {

struct WriteTarget {
  std::string given;      // the path as the caller named it
  std::string path;       // the path written: `given`, or the file its symbolic links lead to
  bool existing = false;  // a regular file is there
  struct stat old {};     // its status, when existing
};

// Finds the target of `path`, following symbolic links when asked (otherwise a link is a
// path to replace). Throws FileError for a folder, a device, a named pipe or a socket, for a
// chain of links that does not end, and for a path that cannot be looked at.
WriteTarget find_write_target(const std::string& path, bool follow_links);

// Throws FileError for an existing target the user may not write.
void require_writable(const WriteTarget& target);

// Throws FileError "Cannot create file "given". reason", naming where a link led. The reason
// is the system's for `error` unless one is given.
[[noreturn]] void fail_write(const WriteTarget& target, int error, std::string_view reason = {});

}  // namespace vantorel
