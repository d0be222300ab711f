/*
 * Walks GBK text in the steps that gbk_char_size gives, so that a trail byte is not tested as a
 * character of its own.
 */
#include "site/gbk_text.h"

#include "text/gbk_char.h"

namespace vantorel::site {
namespace {

// Where char is signed, a byte such as B0 would compare as negative and never reach 0x80.
unsigned char at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

}  // namespace

bool is_valid_gbk(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = gbk_char_size(text, i, GbkStep::lead_and_trail);
    // A byte from 80 up that is stepped over alone belongs to no pair.
    if (size == 1 && at(text, i) >= 0x80) return false;
    i += size;
  }
  return true;
}

std::size_t gbk_length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += gbk_char_size(text, i, GbkStep::lead_and_trail))
    ++count;
  return count;
}

bool has_control_bytes(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = gbk_char_size(text, i, GbkStep::lead_and_trail);
    if (size == 1 && (at(text, i) < 0x20 || at(text, i) == 0x7F)) return true;
    i += size;
  }
  return false;
}

}  // namespace vantorel::site
