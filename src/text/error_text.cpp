#include "text/error_text.h"

#include "text/gbk_char.h"

namespace vantorel {

std::string with_full_stop(std::string_view gbk_text) {
  std::string out(gbk_text);
  // Find where the last character starts: a GBK lead byte takes the byte after it along.
  std::size_t last = std::string::npos;
  for (std::size_t i = 0; i < out.size(); i += gbk_char_size(out, i, GbkStep::lead_takes_next)) {
    last = i;
  }
  if (last != std::string::npos && static_cast<unsigned char>(out[last]) > '.') out.push_back('.');
  return out;
}

}  // namespace vantorel
