// Stepping through GBK text one character at a time. A lead byte (81-FE) and the byte after it
// make one character; a trail byte may be an ASCII letter, so text cannot be read byte by byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantorel {

// Which byte after a lead byte completes its character.
enum class GbkStep {
  // Whatever byte follows, as the program's own texts are walked (case folding, the error
  // report's full stop): even a broken pair hides its second byte ("\x81." does not end in a
  // full stop).
  lead_takes_next,
  // Only a trail byte (40-7E, 80-FE), as received text is read (the table reader, the site): a
  // lead byte without its trail stands alone and the byte after it starts the next character.
  lead_and_trail,
};

constexpr bool is_gbk_lead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool is_gbk_trail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Bytes taken by the character at text[i] (i < text.size()): 2 or 1. A lead byte at the very
// end stands alone.
constexpr std::size_t gbk_char_size(std::string_view text, std::size_t i, GbkStep step) {
  if (i + 1 >= text.size() || !is_gbk_lead(static_cast<unsigned char>(text[i]))) return 1;
  if (step == GbkStep::lead_takes_next) return 2;
  return is_gbk_trail(static_cast<unsigned char>(text[i + 1])) ? 2 : 1;
}

}  // namespace vantorel
