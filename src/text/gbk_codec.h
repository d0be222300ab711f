// GBK text layer: the program works on GBK byte strings; UTF-8 enters from pages and the
// command line and leaves for display. iconv is the authority on the mapping: both ways run in
// one pass over constant tables asked of it at build time, entry by entry.
#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
// The empty text is valid.
bool is_valid_utf8(std::string_view bytes);

// Converts well-formed UTF-8 to GBK; a character that GBK cannot represent becomes "?".
// Ill-formed input bytes also become "?".
std::string utf8_to_gbk(std::string_view utf8);
// The same into a caller's buffer (cleared first), so a buffer can serve many conversions.
void utf8_to_gbk_into(std::string_view utf8, std::string& out);
// The same when the bytes are well-formed UTF-8, in the same pass that checks it; false (and
// `out` unspecified) when they are not.
bool valid_utf8_to_gbk(std::string_view utf8, std::string& out);

// Converts GBK to UTF-8 for display; a byte sequence that is not GBK becomes U+FFFD.
std::string gbk_to_utf8(std::string_view gbk);

// GBK bytes of a UTF-8 literal, for markers and messages written in the source as UTF-8.
std::string gbk(std::string_view utf8_literal);

}  // namespace vantorel
