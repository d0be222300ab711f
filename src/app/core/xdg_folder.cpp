#include "app/core/xdg_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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

}  // namespace vantorel
