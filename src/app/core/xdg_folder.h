// Where the XDG base-directory variables put a program's files, for the key file (data) and
// the crawl journal (state), and making such a folder for the user alone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The folder that `variable` (e.g. "XDG_DATA_HOME") names, or the home folder joined with
// `under_home` (e.g. ".local/share") when the variable is unset, empty or not an absolute path.
// The home folder is $HOME, else the account's home from the password database, else "/".
std::filesystem::path xdg_folder(const char* variable, std::string_view under_home);

// Makes the folder and any missing parents with mode 0700, and makes sure the folder itself
// is a directory of this user that nobody else can enter (a mode open to others is tightened
// to 0700). Returns the problem ("'path': reason"), if there is one.
std::optional<std::string> make_private_folder(const std::filesystem::path& folder);

// Makes the folders of the path that are missing, each with mode 0700, and leaves those that
// exist as they are (their modes untouched). An empty path is the current folder. Returns the
// problem ("'path': reason"), if there is one.
std::optional<std::string> make_missing_folders(const std::filesystem::path& folder);

}  // namespace vantorel
