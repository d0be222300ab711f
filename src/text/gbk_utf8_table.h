// GBK to UTF-8 for many short texts (the cells of a large workbook): each GBK character is
// looked up in a table asked of iconv once, so a text costs a pass over its bytes rather than
// a call into iconv. The result is always gbk_to_utf8's.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// Appends the UTF-8 of a GBK text to `out`, exactly as gbk_to_utf8 converts it.
void append_gbk_as_utf8(std::string_view gbk_text, std::string& out);

}  // namespace vantorel
