// Any bytes through the GBK codec both ways: converting to UTF-8 always gives well-formed
// UTF-8, and converting to GBK never gives more bytes than it was given; both ways give what
// iconv gives, the authority the codec's tables were taken from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "support/iconv_reference.h"
#include "text/gbk_codec.h"

namespace {

using namespace vantorel;

using vantorel::fuzz::check;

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
  check(to_utf8 == testing::utf8_by_iconv(bytes));
  check(to_gbk == testing::gbk_by_iconv(bytes));
  // Well-formed UTF-8 that GBK holds whole comes back unchanged. The tag characters
  // U+E0000-U+E007F (F3 A0 80 80 - F3 A0 81 BF) are dropped by the conversion, as iconv drops
  // them, so they do not come back.
  const bool tags = bytes.find("\xF3\xA0") != std::string_view::npos;
  if (valid && !tags && to_gbk.find('?') == std::string::npos &&
      bytes.find('?') == std::string_view::npos)
    check(gbk_to_utf8(to_gbk) == bytes);
  return 0;
}
