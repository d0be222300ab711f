#include "app/desktop_seam.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace vantorel {
namespace {

void open_with_desktop(std::string url, QWidget* owner) {
  (void)owner;
  // A desktop that cannot open the address shows nothing; the result is not looked at.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

AddressOpener& current_opener() {
  static AddressOpener opener = open_with_desktop;
  return opener;
}

}  // namespace

void open_address(std::string url, QWidget* owner) { current_opener()(std::move(url), owner); }

AddressOpener set_open_address(AddressOpener opener) {
  if (!opener) opener = open_with_desktop;
  return std::exchange(current_opener(), std::move(opener));
}

}  // namespace vantorel
