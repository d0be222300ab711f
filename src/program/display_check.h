// Tells, before the toolkit starts, whether a window can be shown at all, so that a machine
// without a display gets one clear line instead of a toolkit abort.
#pragma once

#include <optional>
#include <string>

namespace vantorel {

// Nothing when a display (or a platform that needs none) is available; otherwise the line to
// print.
std::optional<std::string> missing_display_message();

}  // namespace vantorel
