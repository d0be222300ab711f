// GBK byte strings as the site receives them: validity, lengths and control bytes. Characters
// are a lead byte with its trail byte (GbkStep::lead_and_trail); a trail byte may be an ASCII
// letter, so nothing here treats bytes on their own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel::site {

// True when every byte from 80 up belongs to a well-formed two-byte character.
bool is_valid_gbk(std::string_view text);

// Number of characters; a byte that starts no well-formed character counts as one.
std::size_t gbk_length(std::string_view text);

// True when a single-byte character is a control byte (00-1F or 7F).
bool has_control_bytes(std::string_view text);

}  // namespace vantorel::site
