// Writes the GBK codec's tables as C++ source, asking iconv for every entry: run at build time,
// so that the program carries the mapping as constant data and never builds it at start-up.
// Usage: gbk_tables_generator OUTPUT. Exits 1 when iconv lacks GBK or gives what GBK never has.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts the bytes whole; false when iconv stops before their end.
bool convert(iconv_t cd, const std::string& in, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buffer[16];
  char* dst = buffer;
  std::size_t room = sizeof buffer;
  const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
  out.assign(buffer, sizeof buffer - room);
  return rc != static_cast<std::size_t>(-1) && left == 0;
}

std::string utf8_of(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | c >> 6));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | c >> 12));
    s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

// The code point of UTF-8 that holds exactly one character of the Basic Multilingual Plane;
// 0 otherwise.
std::uint32_t bmp_of(const std::string& s) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i]));
  };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0) {
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  }
  return 0;
}

void write_table(std::FILE* out, const char* name, const std::vector<std::uint16_t>& table) {
  std::fprintf(out, "constexpr std::uint16_t %s[%zu] = {\n", name, table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::fprintf(out, "0x%X,%s", table[i], i % 16 == 15 ? "\n" : "");
  }
  std::fprintf(out, "};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 1;
  }
  const iconv_t to_gbk = iconv_open("GBK", "UTF-8");
  const iconv_t from_gbk = iconv_open("UTF-8", "GBK");
  if (to_gbk == reinterpret_cast<iconv_t>(-1) || from_gbk == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv cannot convert between GBK and UTF-8\n");
    return 1;
  }
  std::string out;
  // Each character of the plane: its GBK bytes, 0 when GBK lacks it, a value below 0x100 for
  // one byte, else lead byte << 8 | trail byte.
  std::vector<std::uint16_t> to(0x10000, 0);
  for (std::uint32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (!convert(to_gbk, utf8_of(c), out)) continue;
    const auto b0 = static_cast<unsigned char>(out[0]);
    if (out.size() == 1) {
      to[c] = b0;
    } else if (out.size() == 2) {
      to[c] = static_cast<std::uint16_t>(b0 << 8 | static_cast<unsigned char>(out[1]));
    } else {
      std::fprintf(stderr, "iconv gave %zu GBK bytes for U+%04X\n", out.size(), c);
      return 1;
    }
  }
  // Each byte alone: the character it is by itself, 0 when it is none (a lead byte, or no GBK
  // byte at all).
  std::vector<std::uint16_t> single(0x100, 0);
  // Each pair of bytes: the character they are together, 0 when they are none.
  std::vector<std::uint16_t> pair(0x10000, 0);
  for (std::uint32_t b = 1; b < 0x100; ++b) {
    if (convert(from_gbk, std::string(1, static_cast<char>(b)), out)) {
      single[b] = static_cast<std::uint16_t>(bmp_of(out));
      if (single[b] == 0) {
        std::fprintf(stderr, "iconv gave no single character for the byte %02X\n", b);
        return 1;
      }
      continue;
    }
    for (std::uint32_t t = 0; t < 0x100; ++t) {
      const std::string bytes{static_cast<char>(b), static_cast<char>(t)};
      if (!convert(from_gbk, bytes, out)) continue;
      const std::uint32_t c = bmp_of(out);
      if (c == 0) continue;  // two characters: the lead byte was none, the pair is no pair
      pair[b << 8 | t] = static_cast<std::uint16_t>(c);
    }
  }
  std::FILE* file = std::fopen(argv[1], "w");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(file,
               "// Generated at build time from iconv by gbk_tables_generator; do not edit.\n");
  write_table(file, "kBmpToGbk", to);
  write_table(file, "kGbkSingle", single);
  write_table(file, "kGbkPair", pair);
  const bool written = std::fclose(file) == 0;
  iconv_close(to_gbk);
  iconv_close(from_gbk);
  return written ? 0 : 1;
}
