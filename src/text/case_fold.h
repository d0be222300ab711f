// Case-insensitive keys of GBK text. The text is read character by character: a lead byte
// 81-FE and the byte after it are one character, so a trail byte that happens to be a capital
// letter (as in 81 41) is never changed; a lead byte at the very end stands alone.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

enum class FoldWidth {
  ascii,       // A-Z to a-z
  full_width,  // A-Z to a-z, and the full-width Ａ-Ｚ (A3 C1-A3 DA) to ａ-ｚ (A3 E1-A3 FA)
};

// The text with its capitals lowered by the rule above; its length never changes.
std::string fold_case(std::string_view gbk, FoldWidth width);

}  // namespace vantorel
