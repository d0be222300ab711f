#include "text/error_text.h"

namespace vantorel {

std::string with_full_stop(std::string_view gbk_text) {
  std::string out(gbk_text);
  // Find where the last character starts: a GBK lead byte takes the byte after it along.
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < out.size(); ++i) {
    last = i;
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 0x81 && b <= 0xFE && i + 1 < out.size()) ++i;
  }
  if (last != std::string::npos && static_cast<unsigned char>(out[last]) > '.') out.push_back('.');
  return out;
}

}  // namespace vantorel
