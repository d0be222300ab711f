// Where the windows hand things to the desktop. Opening an address in the browser goes through
// here so that tests can put a recorder in its place and no test ever starts a browser.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vantorel {

using AddressOpener = std::function<void(std::string url, QWidget* owner)>;

// Opens the address with the desktop's handler for it; never through a shell command line.
// What the desktop makes of it is not reported back.
void open_address(std::string url, QWidget* owner);

// Replaces the opener; an empty function puts the desktop's handler back. Returns the opener
// that was in place.
AddressOpener set_open_address(AddressOpener opener);

}  // namespace vantorel
