#include "site/gbk_text.h"

namespace vantorel::site {
namespace {

bool is_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool is_trail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

unsigned char at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

}  // namespace

std::size_t gbk_char_size(std::string_view text, std::size_t i) {
  if (i + 1 < text.size() && is_lead(at(text, i)) && is_trail(at(text, i + 1))) return 2;
  return 1;
}

bool is_valid_gbk(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = gbk_char_size(text, i);
    if (size == 1 && at(text, i) >= 0x80) return false;
    i += size;
  }
  return true;
}

std::size_t gbk_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += gbk_char_size(text, i)) ++count;
  return count;
}

bool has_control_bytes(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = gbk_char_size(text, i);
    if (size == 1 && (at(text, i) < 0x20 || at(text, i) == 0x7F)) return true;
    i += size;
  }
  return false;
}

}  // namespace vantorel::site
