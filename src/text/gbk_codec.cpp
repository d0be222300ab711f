#include "text/gbk_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vantorel {
namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is ill-formed.
std::size_t utf8_sequence_length(const unsigned char* s, std::size_t i, std::size_t n) {
  const unsigned char b = s[i];
  if (b < 0x80) return 1;
  auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const unsigned char b1 = s[i + 1];
    if (b == 0xE0 && b1 < 0xA0) return 0;   // overlong
    if (b == 0xED && b1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const unsigned char b1 = s[i + 1];
    if (b == 0xF0 && b1 < 0x90) return 0;   // overlong
    if (b == 0xF4 && b1 >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Index of the first byte at or after `from` that is not ASCII, or n.
std::size_t skip_ascii(const unsigned char* s, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// The tables, asked of iconv at build time (gbk_tables_generator.cpp): kBmpToGbk holds the GBK
// bytes of every character of the Basic Multilingual Plane (0 when GBK lacks it, a value below
// 0x100 for one byte, else lead byte << 8 | trail byte); kGbkSingle the character each byte is
// alone (0 when none), kGbkPair the character each pair of bytes is (0 when none). GBK has no
// character beyond the plane; iconv drops the tag characters U+E0000 to U+E007F there.
#include "gbk_tables.inc"

// Appends the UTF-8 of a character of the plane.
void append_utf8(std::uint32_t c, char*& d) {
  if (c < 0x80) {
    *d++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *d++ = static_cast<char>(0xC0 | c >> 6);
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *d++ = static_cast<char>(0xE0 | c >> 12);
    *d++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *d++ = static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(s, i, n);
    if (i >= n) return true;
    const std::size_t len = utf8_sequence_length(s, i, n);
    if (len == 0) return false;
    i += len;
  }
}

std::string utf8_to_gbk(std::string_view utf8) {
  std::string out;
  utf8_to_gbk_into(utf8, out);
  return out;
}

namespace {

// Copies the ASCII bytes that start `s` (of `n`) to `d` and returns how many. `d` must have
// room for `n` bytes: a step may write past the ASCII it copies, which the caller then writes
// over. 64 bytes a step where the processor has AVX-512, 32 with AVX2, else 8.
using CopyAscii = std::size_t (*)(const unsigned char* s, std::size_t n, char* d);

std::size_t copy_ascii_words(const unsigned char* s, std::size_t n, char* d) {
  std::size_t k = 0;
  while (k + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + k, 8);
    std::memcpy(d + k, &word, 8);
    if (word & 0x8080808080808080ULL)
      return k + static_cast<std::size_t>(std::countr_zero(word & 0x8080808080808080ULL) / 8);
    k += 8;
  }
  while (k < n && s[k] < 0x80) {
    d[k] = static_cast<char>(s[k]);
    ++k;
  }
  return k;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t copy_ascii_avx2(const unsigned char* s, std::size_t n,
                                                            char* d) {
  std::size_t k = 0;
  while (k + 32 <= n) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), v);
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if (high != 0) return k + static_cast<std::size_t>(std::countr_zero(high));
    k += 32;
  }
  return k + copy_ascii_words(s + k, n - k, d + k);
}

__attribute__((target("avx512bw"))) std::size_t copy_ascii_avx512(const unsigned char* s,
                                                                  std::size_t n, char* d) {
  std::size_t k = 0;
  while (k + 64 <= n) {
    const __m512i v = _mm512_loadu_si512(reinterpret_cast<const void*>(s + k));
    _mm512_storeu_si512(reinterpret_cast<void*>(d + k), v);
    const auto high = static_cast<std::uint64_t>(_mm512_movepi8_mask(v));
    if (high != 0) return k + static_cast<std::size_t>(std::countr_zero(high));
    k += 64;
  }
  return k + copy_ascii_avx2(s + k, n - k, d + k);
}
#endif

CopyAscii best_copy_ascii() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx2"))
    return copy_ascii_avx512;
  if (__builtin_cpu_supports("avx2")) return copy_ascii_avx2;
#endif
  return copy_ascii_words;
}

std::size_t copy_ascii(const unsigned char* s, std::size_t n, char* d) {
  static const CopyAscii copy = best_copy_ascii();
  return copy(s, n, d);
}

// One pass over the UTF-8 into a buffer sized once (GBK is never longer than the UTF-8 it comes
// from). Strict: gives up, returning false, at the first ill-formed byte; otherwise each
// ill-formed byte becomes "?".
template <bool kStrict>
bool convert_to_gbk(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  const std::uint16_t* table = kBmpToGbk;
  if (out.capacity() < n) {
    out.clear();  // so that growing copies nothing over
    out.reserve(n);
  }
  out.resize(n);
  char* d = out.data();
  std::size_t i = 0;
  while (i < n) {
    // ASCII is the same in both encodings: copied as it is checked, so a page of markup is
    // read once.
    const std::size_t ascii = copy_ascii(s + i, n - i, d);
    d += ascii;
    i += ascii;
    while (i < n && s[i] >= 0x80) {
      // Most characters of a page are hanzi: three bytes after a lead of E1 to EC or EE to
      // EF, which no overlong form or surrogate can start, so the continuations settle it.
      if (const unsigned lead = s[i]; i + 3 <= n && (lead & 0xF0u) == 0xE0u && lead != 0xE0u &&
                                      lead != 0xEDu && (s[i + 1] & 0xC0u) == 0x80u &&
                                      (s[i + 2] & 0xC0u) == 0x80u) {
        const std::uint16_t g =
            table[(lead & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu)];
        if (g >= 0x100) {
          *d++ = static_cast<char>(g >> 8);
          *d++ = static_cast<char>(g & 0xFF);
        } else {
          *d++ = g == 0 ? '?' : static_cast<char>(g);
        }
        i += 3;
        continue;
      }
      const std::size_t len = utf8_sequence_length(s, i, n);
      if (kStrict && len == 0) return false;
      std::uint16_t g = 0;  // ill-formed bytes and four-byte characters have no GBK form
      if (len == 2) {
        g = table[(s[i] & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu)];
      } else if (len == 3) {
        g = table[(s[i] & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu)];
      } else if (len == 4 && s[i] == 0xF3 && s[i + 1] == 0xA0 && s[i + 2] <= 0x81) {
        i += 4;  // a tag character, U+E0000 to U+E007F (F3 A0 80 80 to F3 A0 81 BF)
        continue;
      }
      // Not in GBK (or ill-formed): one "?" for the whole character, or for the one byte.
      if (g == 0) {
        *d++ = '?';
      } else if (g < 0x100) {
        *d++ = static_cast<char>(g);
      } else {
        *d++ = static_cast<char>(g >> 8);
        *d++ = static_cast<char>(g & 0xFF);
      }
      i += len == 0 ? 1 : len;
    }
  }
  out.resize(static_cast<std::size_t>(d - out.data()));
  return true;
}

}  // namespace

void utf8_to_gbk_into(std::string_view utf8, std::string& out) { convert_to_gbk<false>(utf8, out); }

bool valid_utf8_to_gbk(std::string_view utf8, std::string& out) {
  return convert_to_gbk<true>(utf8, out);
}

std::string gbk_to_utf8(std::string_view gbk_text) {
  // A byte that is a character alone is one; otherwise it and the next are, as a pair; else
  // it is no GBK and becomes U+FFFD, and the next byte starts afresh (a GBK trail byte may be
  // ASCII). Each GBK byte gives at most three bytes of UTF-8.
  const auto* s = reinterpret_cast<const unsigned char*>(gbk_text.data());
  const std::size_t n = gbk_text.size();
  std::string out(n * 3, '\0');
  char* d = out.data();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t ascii_end = skip_ascii(s, i, n);
    std::memcpy(d, s + i, ascii_end - i);
    d += ascii_end - i;
    i = ascii_end;
    if (i >= n) break;
    if (const std::uint16_t c = kGbkSingle[s[i]]; c != 0) {
      append_utf8(c, d);
      ++i;
    } else if (const std::uint16_t p = i + 1 < n ? kGbkPair[s[i] << 8 | s[i + 1]] : 0; p != 0) {
      append_utf8(p, d);
      i += 2;
    } else {
      append_utf8(0xFFFD, d);
      ++i;
    }
  }
  out.resize(static_cast<std::size_t>(d - out.data()));
  return out;
}

std::string gbk(std::string_view utf8_literal) { return utf8_to_gbk(utf8_literal); }

}  // namespace vantorel
