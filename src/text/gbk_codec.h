// GBK text layer: the program works on GBK byte strings; UTF-8 enters from pages and the
// command line and leaves for display. iconv is the authority on the mapping: UTF-8 to GBK runs
// in one pass over a table taken from it once, GBK to UTF-8 runs on it directly.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantorel {

// The system's converter lacks GBK or UTF-8, or gives what it never should: no text can be
// converted in this process.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
