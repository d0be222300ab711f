// The text a person sees in a link: what stands between its opening tag and its end, with
// inner tags removed and character references decoded. Shared by the readers that take link
// texts out of markup.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// GBK in and out: inner tags removed, character references decoded (a character GBK lacks
// becomes "?"), runs of ASCII blanks inside made one blank, ASCII and full-width blanks
// trimmed at both ends; a lead byte without its trail becomes "?".
std::string link_text(std::string_view raw);

}  // namespace vantorel
