// Finding tags in GBK page text without parsing it as HTML.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantorel {

// Whether the byte is an ASCII blank (space, tab, line and page breaks).
bool is_ascii_blank(unsigned char b);
// The GBK text without ASCII and full-width (A1 A1) blanks at either end. A1 A1 at the end
// may be the trail of one character and the lead of another; the texts trimmed here (titles,
// keywords) are judged whole, so that does not change what they are found to be.
std::string_view trim_blanks(std::string_view text);

// Position of the next tag `<name` at or after `from` (name lower-case, compared without
// regard to ASCII case, and followed by a blank, '>' or '/'), or npos. '<' is never part of a
// two-byte character, so a match never starts inside one.
std::size_t find_tag(std::string_view text, std::string_view name, std::size_t from);

}  // namespace vantorel
