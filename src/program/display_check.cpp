/*
 * Judges from environment variables and at most one file check whether a window could open,
 * without connecting to a display server. main calls it before creating the Qt application.
 */
#include "program/display_check.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace vantorel {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A local X display ":N" is reachable when its socket exists; others are trusted.
bool x_display_reachable(const std::string& display) {
  if (display.empty()) return false;
  if (display[0] != ':') return true;
  // Keeps the display number and drops the screen: ":0.1" gives "0". Without a dot, npos - 1 is
  // still large enough to take the rest.
  const std::string number = display.substr(1, display.find('.') - 1);
  struct stat st {};
  return stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> missing_display_message() {
  const std::string platform = env("QT_QPA_PLATFORM");
  const bool windowing =
      platform.empty() || platform.starts_with("xcb") || platform.starts_with("wayland");
  if (!windowing) return std::nullopt;
  // A forced xcb platform cannot use a Wayland display, so it goes on to the DISPLAY test.
  if (!env("WAYLAND_DISPLAY").empty() && !platform.starts_with("xcb")) return std::nullopt;
  if (x_display_reachable(env("DISPLAY"))) return std::nullopt;
  return "vantorel: no display available (DISPLAY is not set or not reachable); "
         "run it on a desktop, or use vantorel-cli to work without windows.";
}

}  // namespace vantorel
