#include "text/gbk_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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

// One iconv descriptor per direction and thread: opening one costs far more than a page.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts one run of input, appending to out. Returns the number of input bytes consumed
  // before an invalid or unconvertible sequence (all of them when the run converted fully).
  std::size_t convert(const char* in, std::size_t len, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    std::size_t left = len;
    while (left > 0) {
      const std::size_t old = out.size();
      const std::size_t room = left * 2 + 16;
      out.resize(old + room);
      char* dst = out.data() + old;
      std::size_t dst_left = room;
      const std::size_t rc = iconv(cd_, &src, &left, &dst, &dst_left);
      out.resize(old + (room - dst_left));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return len - left;
  }

 private:
  iconv_t cd_;
};

Converter& to_gbk() {
  thread_local Converter c("GBK", "UTF-8");
  return c;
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

void utf8_to_gbk_into(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  out.clear();
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    // ASCII is the same in both encodings: copy runs of it without iconv.
    const std::size_t ascii_end = skip_ascii(s, i, n);
    out.append(utf8.data() + i, ascii_end - i);
    i = ascii_end;
    if (i >= n) break;
    std::size_t run_end = i;
    while (run_end < n && s[run_end] >= 0x80) ++run_end;
    std::size_t done = i + to_gbk().convert(utf8.data() + i, run_end - i, out);
    while (done < run_end) {
      // Not in GBK (or ill-formed): one "?" for the whole character, then go on.
      out.push_back('?');
      const std::size_t len = utf8_sequence_length(s, done, n);
      done += len == 0 ? 1 : len;
      if (done < run_end) done += to_gbk().convert(utf8.data() + done, run_end - done, out);
    }
    i = run_end;
  }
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
