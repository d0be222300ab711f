#include "app/core/xdg_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/core/atomic_file.h"

namespace vantorel {

std::filesystem::path xdg_folder(const char* variable, std::string_view under_home) {
  const char* named = std::getenv(variable);
  if (named && *named == '/') return named;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw ? pw->pw_dir : "/";
  }
  return std::filesystem::path(home) / under_home;
}

std::optional<std::string> make_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // For "/home/u/x" this tries "/", "/home", "/home/u" and "/home/u/x" in turn; EEXIST lets
    // those already there pass.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return file_error_text(partial.native(), errno);
    }
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return file_error_text(folder.native(), errno);
  // EEXIST above also covers a plain file or another user's folder, so the last part is checked
  // here.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return file_error_text(folder.native(), "not a folder of this user");
  }
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return file_error_text(folder.native(), errno);
  }
  return std::nullopt;
}

std::optional<std::string> make_missing_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return file_error_text(partial.native(), errno);
    }
  }
  if (folder.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return file_error_text(folder.native(), errno);
  if (!S_ISDIR(st.st_mode)) return file_error_text(folder.native(), ENOTDIR);
  return std::nullopt;
}

}  // namespace vantorel
