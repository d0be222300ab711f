#include "app/core/data_folder.h"

#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/xdg_folder.h"

namespace vantorel {

std::filesystem::path data_folder() {
  return xdg_folder("XDG_DATA_HOME", ".local/share") / "vantorel";
}

void enter_data_folder() {
  const std::filesystem::path folder = data_folder();
  if (const auto problem = make_private_folder(folder)) {
    throw FileError("cannot make the data folder " + *problem, 0, folder.native());
  }
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    throw FileError(
        "cannot enter the data folder " + file_error_text(folder.native(), error.message()),
        error.value(), folder.native());
  }
}

std::string header_picture_path(const std::filesystem::path& installed_folder) {
  const std::string here = "pic/ad.jpg";
  std::error_code ignored;
  // With an error_code, a check that fails gives false instead of throwing, and the search moves
  // on to the next choice.
  if (std::filesystem::exists(here, ignored)) return here;
  const std::filesystem::path installed = installed_folder / "pic" / "ad.jpg";
  if (std::filesystem::exists(installed, ignored)) return installed.string();
  return here;
}

}  // namespace vantorel
