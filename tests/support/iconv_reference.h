// What the GBK codec must give, from iconv itself, the authority its tables were taken from:
// the whole text through iconv, and at each place iconv stops a replacement, then on.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "text/gbk_codec.h"

namespace vantorel::testing {

// The text through `cd`; at each place iconv stops, `replacement` for `skip(at)` bytes.
template <typename Skip>
std::string by_iconv(iconv_t cd, std::string_view text, std::string_view replacement, Skip skip) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    char* src = const_cast<char*>(text.data() + at);
    std::size_t left = text.size() - at;
    std::string buffer(left * 3 + 16, '\0');
    char* dst = buffer.data();
    std::size_t room = buffer.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &src, &left, &dst, &room);
    out.append(buffer.data(), buffer.size() - room);
    at = text.size() - left;
    if (left == 0) break;
    out.append(replacement);
    at += skip(at);
  }
  return out;
}

// UTF-8 to GBK: one "?" for the character where iconv stops when it is well-formed UTF-8 (GBK
// lacks it), else for its first byte.
inline std::string gbk_by_iconv(std::string_view utf8) {
  static const iconv_t cd = iconv_open("GBK", "UTF-8");
  return by_iconv(cd, utf8, "?", [&](std::size_t at) {
    // The shortest well-formed prefix is the character there; none: one byte.
    std::size_t skip = 1;
    for (std::size_t k = 4; k >= 2; --k) {
      if (at + k <= utf8.size() && is_valid_utf8(utf8.substr(at, k))) skip = k;
    }
    return skip;
  });
}

// GBK to UTF-8: U+FFFD for the one byte where iconv stops.
inline std::string utf8_by_iconv(std::string_view gbk_text) {
  static const iconv_t cd = iconv_open("UTF-8", "GBK");
  return by_iconv(cd, gbk_text, "\xEF\xBF\xBD", [](std::size_t) { return std::size_t{1}; });
}

}  // namespace vantorel::testing
