/*
 * Searches, splits and encodes byte strings without regard to character boundaries. Splitting and
 * removal both walk the text with find_bytes, resuming just past each hit, so matches never
 * overlap. The line splitter and the percent encoder make their own single pass.
 */
#include "text/bytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorel {

std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from) {
  const std::size_t n = needle.size();
  // The test of `from` comes before the subtraction, which would wrap around if `from` lay past
  // the end.
  if (n == 0 || from >= hay.size() || hay.size() - from < n) return npos;
  std::size_t at = from;
#if defined(__SSE2__)
  // Pages are read for markers that mostly stand far down, so this scan is most of a page's
  // reading: 16 places at a time are tested for the needle's first and last byte, and only
  // where both match are the bytes between compared.
  if (n >= 2) {
    const std::size_t last_start = hay.size() - n;
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    // A block needs 16 possible starts, which also keeps the second load, shifted by n - 1, inside
    // hay. With 40 bytes and a needle of 3, last_start is 37: blocks run at 0 and 16, and at 32
    // the loop stops, since 47 > 37.
    for (; at + 15 <= last_start; at += 16) {
      const char* p = hay.data() + at;
      const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_last, last))));
      // Bit i stands for start at + i. Taking the lowest bit first and then clearing it returns
      // the earliest match.
      for (; mask != 0; mask &= mask - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
        if (std::memcmp(p + i + 1, needle.data() + 1, n - 2) == 0) return at + i;
      }
    }
  }
#endif
  // Covers the starts left after the last full block, one-byte needles, and the whole search where
  // SSE2 is absent.
  const void* hit = memmem(hay.data() + at, hay.size() - at, needle.data(), n);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : npos;
}

std::vector<std::string> splitstr(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  // An empty delimiter is never found, so the text comes back as one piece instead of looping
  // forever. "a,,b," split at "," gives "a", "", "b" and "".
  for (std::size_t hit; (hit = find_bytes(text, delimiter, start)) != npos;) {
    pieces.emplace_back(text.substr(start, hit - start));
    start = hit + delimiter.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string remove_all(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t hit; (hit = find_bytes(text, what, start)) != npos;) {
    out.append(text.substr(start, hit - start));
    // Resuming in the source, not in the output, leaves joined text alone: "aabb" without "ab"
    // gives "ab".
    start = hit + what.size();
  }
  out.append(text.substr(start));
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p != '\0') {
    const char* start = p;
    while (p < end && *p != '\0' && *p != '\r' && *p != '\n') ++p;
    // The lines are views into text, so its bytes must outlive them.
    lines.emplace_back(start, static_cast<std::size_t>(p - start));
    // Taking an optional CR and then an optional LF makes CR LF one break, while LF CR counts as
    // two.
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  return lines;
}

}  // namespace vantorel

namespace vantorel {

std::string percent_encode(std::string_view bytes, PercentKeep keep) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and c >> 4 would index before
    // kDigits. As unsigned, 0xD6 gives "%D6".
    const auto b = static_cast<unsigned char>(c);
    const bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (keep == PercentKeep::form && b == ' ') {
      out.push_back('+');
    } else if ((keep == PercentKeep::form && alnum) ||
               (keep == PercentKeep::unreserved &&
                (alnum || b == '-' || b == '.' || b == '_' || b == '~'))) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kDigits[b >> 4]);
      out.push_back(kDigits[b & 0x0F]);
    }
  }
  return out;
}

}  // namespace vantorel
