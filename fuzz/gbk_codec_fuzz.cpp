// Any bytes through the GBK codec both ways: converting to UTF-8 always gives well-formed
// UTF-8, and converting to GBK never gives more bytes than it was given; both ways give what
// iconv gives, the authority the codec's tables were taken from.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/gbk_codec.h"

namespace {

using namespace vantorel;

using vantorel::fuzz::check;

// The text through iconv; at each place iconv stops, `replacement` for `skip(at)` bytes, then on.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = is_valid_utf8(bytes);

  const std::string to_gbk = utf8_to_gbk(bytes);
  check(to_gbk.size() <= bytes.size());
  std::string reused = "left over";
  utf8_to_gbk_into(bytes, reused);
  check(reused == to_gbk);
  // The strict form, which pages take: the same text when well-formed, refused otherwise.
  std::string strict = "left over";
  check(valid_utf8_to_gbk(bytes, strict) == valid);
  if (valid) check(strict == to_gbk);

  const std::string to_utf8 = gbk_to_utf8(bytes);
  check(is_valid_utf8(to_utf8));
  static const iconv_t from_gbk = iconv_open("UTF-8", "GBK");
  check(to_utf8 == by_iconv(from_gbk, bytes, "\xEF\xBF\xBD", [](std::size_t) { return 1; }));
  // Where iconv stops in UTF-8, one "?" for the character there when it is well-formed (GBK
  // lacks it), else for its first byte.
  static const iconv_t to_gbk_cd = iconv_open("GBK", "UTF-8");
  check(to_gbk == by_iconv(to_gbk_cd, bytes, "?", [&](std::size_t at) {
          std::size_t skip = 1;
          for (std::size_t k = 4; k >= 2; --k) {
            if (at + k <= bytes.size() && is_valid_utf8(bytes.substr(at, k))) skip = k;
          }
          return skip;
        }));
  // Well-formed UTF-8 that GBK holds whole comes back unchanged. The tag characters
  // U+E0000-U+E007F (F3 A0 80 80 - F3 A0 81 BF) are dropped by the conversion, as iconv drops
  // them, so they do not come back.
  const bool tags = bytes.find("\xF3\xA0") != std::string_view::npos;
  if (valid && !tags && to_gbk.find('?') == std::string::npos &&
      bytes.find('?') == std::string_view::npos)
    check(gbk_to_utf8(to_gbk) == bytes);
  return 0;
}
