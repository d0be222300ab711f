#include "app/core/data_folder.h"

#include <stdexcept>
#include <system_error>

#include "account/core/credential_key.h"

namespace vantorel {

void enter_data_folder() {
  const std::filesystem::path folder = KeyFile::default_folder();
  if (const auto problem = make_private_folder(folder)) {
    throw std::runtime_error("cannot make the data folder " + *problem);
  }
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) throw std::runtime_error("cannot enter " + folder.string() + ": " + error.message());
}

std::string header_picture_path(const std::filesystem::path& installed_folder) {
  const std::string here = "pic/ad.jpg";
  std::error_code ignored;
  if (std::filesystem::exists(here, ignored)) return here;
  const std::filesystem::path installed = installed_folder / "pic" / "ad.jpg";
  if (std::filesystem::exists(installed, ignored)) return installed.string();
  return here;
}

}  // namespace vantorel
