// Finding tags in GBK page text without parsing it as HTML.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantorel {

// Whether the byte is an ASCII blank (space, tab, line and page breaks).
bool is_ascii_blank(unsigned char b);

// Position of the next tag `<name` at or after `from` (name lower-case, compared without
// regard to ASCII case, and followed by a blank, '>' or '/'), or npos. '<' is never part of a
// two-byte character, so a match never starts inside one.
std::size_t find_tag(std::string_view text, std::string_view name, std::size_t from);

}  // namespace vantorel
