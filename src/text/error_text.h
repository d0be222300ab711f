// The text of the application's error report.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// The GBK error text with a full stop appended when its last character sorts after "." (as a
// letter, a digit or any Chinese character does); a text ending in ".", "!" or a blank, and
// the empty text, stay as they are.
std::string with_full_stop(std::string_view gbk_text);

}  // namespace vantorel
