/*
 * Lowers capitals in place in a copy of the text, stepping over two-byte characters whole.
 */
#include "text/case_fold.h"

#include "text/gbk_char.h"

namespace vantorel {

std::string fold_case(std::string_view gbk, FoldWidth width) {
  std::string out(gbk);
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (gbk_char_size(out, i, GbkStep::lead_takes_next) == 2) {
      // Size 2 is returned only when a next byte exists, so this advance stays in range; it also
      // keeps the trail from being read as a letter.
      const auto trail = static_cast<unsigned char>(out[++i]);
      if (width == FoldWidth::full_width && b == 0xA3 && trail >= 0xC1 && trail <= 0xDA) {
        out[i] = static_cast<char>(trail + 0x20);
      }
    } else if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + 0x20);
    }
  }
  return out;
}

}  // namespace vantorel
