// Where the XDG base-directory variables put a program's files, for the key file (data) and
// the crawl journal (state).
#pragma once

#include <filesystem>
#include <string_view>

namespace vantorel {

// The folder that `variable` (e.g. "XDG_DATA_HOME") names, or the home folder joined with
// `under_home` (e.g. ".local/share") when the variable is unset, empty or not an absolute path.
// The home folder is $HOME, else the account's home from the password database, else "/".
std::filesystem::path xdg_folder(const char* variable, std::string_view under_home);

}  // namespace vantorel
