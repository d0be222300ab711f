// Where the program works when it is started from the desktop menu, and where it finds its
// header picture.
#pragma once

#include <filesystem>
#include <string>

namespace vantorel {

// $XDG_DATA_HOME/vantorel, or ~/.local/share/vantorel when XDG_DATA_HOME is unset, empty or not
// an absolute path: the folder of info.dat and the key file.
std::filesystem::path data_folder();

// `--data-folder`: makes the data folder (for this user alone, mode 0700) the working
// directory. Throws FileError (app/core/atomic_file.h), naming the folder and the reason, when
// it cannot.
void enter_data_folder();

// "pic/ad.jpg" in the working directory when it is there; otherwise the installed copy in
// `installed_folder` when that one is there; otherwise "pic/ad.jpg", whose absence the login
// window reports.
std::string header_picture_path(const std::filesystem::path& installed_folder);

}  // namespace vantorel
