#include "text/gbk_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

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

// An iconv descriptor. The GBK side keeps one per thread: opening one costs far more than a
// page.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw CodecError(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one run of input, appending to out. Returns the number of input bytes consumed
  // before an invalid or unconvertible sequence (all of them when the run converted fully).
  // Output goes through a fixed buffer, so a call costs what it converts, not what is left.
  std::size_t convert(const char* in, std::size_t len, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = len;
    char buffer[4096];
    while (left > 0) {
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &left, &dst, &dst_left);
      out.append(buffer, sizeof buffer - dst_left);
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return len - left;
  }

 private:
  iconv_t cd_;
};

// GBK bytes of every character of the Basic Multilingual Plane, asked of iconv once, so that
// iconv stays the authority on the mapping: 0 when GBK lacks the character, a value below
// 0x100 for a single byte (U+20AC is 0x80), else lead byte << 8 | trail byte. GBK has no
// character beyond the plane; iconv drops the tag characters U+E0000 to U+E007F there (the
// codec test checks every code point against iconv).
const std::uint16_t* bmp_to_gbk() {
  static const std::unique_ptr<std::uint16_t[]> table = [] {
    auto t = std::make_unique<std::uint16_t[]>(0x10000);
    for (std::uint32_t c = 0; c < 0x80; ++c) t[c] = static_cast<std::uint16_t>(c);
    Converter to_gbk("GBK", "UTF-8");
    std::string out;
    for (std::uint32_t c = 0x80; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      char in[3];
      std::size_t n;
      if (c < 0x800) {
        in[0] = static_cast<char>(0xC0 | c >> 6);
        in[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
      } else {
        in[0] = static_cast<char>(0xE0 | c >> 12);
        in[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        in[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
      }
      out.clear();
      if (to_gbk.convert(in, n, out) != n) continue;
      const auto b0 = static_cast<unsigned char>(out[0]);
      if (out.size() == 1) {
        t[c] = b0;
      } else if (out.size() == 2) {
        t[c] = static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(out[1]));
      } else {
        throw CodecError("iconv gave an unexpected GBK length");
      }
    }
    return t;
  }();
  return table.get();
}

Converter& from_gbk() {
  thread_local Converter c("UTF-8", "GBK");
  return c;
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

// One pass over the UTF-8 into a buffer sized once (GBK is never longer than the UTF-8 it comes
// from). Strict: gives up, returning false, at the first ill-formed byte; otherwise each
// ill-formed byte becomes "?".
template <bool kStrict>
bool convert_to_gbk(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  const std::uint16_t* table = bmp_to_gbk();
  if (out.capacity() < n) {
    out.clear();  // so that growing copies nothing over
    out.reserve(n);
  }
  out.resize(n);
  char* d = out.data();
  std::size_t i = 0;
  while (i < n) {
    // ASCII is the same in both encodings: copy runs of it whole.
    const std::size_t ascii_end = skip_ascii(s, i, n);
    std::memcpy(d, s + i, ascii_end - i);
    d += ascii_end - i;
    i = ascii_end;
    while (i < n && s[i] >= 0x80) {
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
  // A GBK trail byte may be ASCII, so the text is converted whole, not in high-byte runs.
  std::string out;
  out.reserve(gbk_text.size() + gbk_text.size() / 2);
  std::size_t done = from_gbk().convert(gbk_text.data(), gbk_text.size(), out);
  while (done < gbk_text.size()) {
    out.append("\xEF\xBF\xBD");
    ++done;
    done += from_gbk().convert(gbk_text.data() + done, gbk_text.size() - done, out);
  }
  return out;
}

std::string gbk(std::string_view utf8_literal) { return utf8_to_gbk(utf8_literal); }

}  // namespace vantorel
