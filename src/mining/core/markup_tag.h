// Finding tags in GBK page text without parsing it as HTML.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantorel {

// Whether the byte is an ASCII blank (space, tab, line and page breaks).
bool is_ascii_blank(unsigned char b);
// ASCII letters and their small forms; every other byte, GBK's included, is left alone.
inline bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// The GBK text without ASCII and full-width (A1 A1) blanks at either end. A1 A1 at the end
// may be the trail of one character and the lead of another; the texts trimmed here (titles,
// keywords) are judged whole, so that does not change what they are found to be.
std::string_view trim_blanks(std::string_view text);

// Position of the next tag `<name` at or after `from` (name lower-case, compared without
// regard to ASCII case, and followed by a blank, '>' or '/'), or npos. '<' is never part of a
// two-byte character, so a match never starts inside one.
std::size_t find_tag(std::string_view text, std::string_view name, std::size_t from);

}  // namespace vantorel
