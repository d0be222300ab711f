/*
 * Tests for ASCII blanks, trims text at both ends and searches for a tag by name, all on raw GBK
 * bytes and without copying them.
 */
#include "mining/core/markup_tag.h"

#include <cstring>

namespace vantorel {

bool is_ascii_blank(unsigned char b) {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v';
}

// Each pass strips one blank of either kind and looks again, so mixed runs go too; a text of
// blanks alone ends up empty.
std::string_view trim_blanks(std::string_view text) {
  while (true) {
    if (!text.empty() && is_ascii_blank(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    } else if (text.starts_with("\xA1\xA1")) {
      text.remove_prefix(2);
    } else {
      break;
    }
  }
  while (true) {
    if (!text.empty() && is_ascii_blank(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    } else if (text.ends_with("\xA1\xA1")) {
      text.remove_suffix(2);
    } else {
      break;
    }
  }
  return text;
}

std::size_t find_tag(std::string_view text, std::string_view name, std::size_t from) {
  while (from < text.size()) {
    const void* lt = std::memchr(text.data() + from, '<', text.size() - from);
    if (lt == nullptr) return std::string_view::npos;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
    // A name that ends exactly at the text's end is accepted: "<a" as the last two bytes matches
    // "a", while "<ab" fails and the search moves to the next '<'.
    const std::size_t after = at + 1 + name.size();
    bool match = after <= text.size();
    for (std::size_t k = 0; match && k < name.size(); ++k)
      match = ascii_lower(text[at + 1 + k]) == name[k];
    if (match && after < text.size()) {
      const auto b = static_cast<unsigned char>(text[after]);
      match = is_ascii_blank(b) || b == '>' || b == '/';
    }
    if (match) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

}  // namespace vantorel
