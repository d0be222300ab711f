#include "text/gbk_utf8_table.h"

#include <array>
#include <cstdint>
#include <memory>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// The UTF-8 of every two-byte GBK character, by lead byte << 8 | trail byte: up to three bytes
// (GBK has nothing beyond the Basic Multilingual Plane) and their number in the top byte; 0
// where the pair is no character, or is one iconv would read otherwise.
using PairTable = std::array<std::uint32_t, 0x10000>;

std::unique_ptr<PairTable> make_pair_table() {
  auto table = std::make_unique<PairTable>();
  table->fill(0);
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::string utf8 = gbk_to_utf8(std::string_view(pair, 2));
      // One character of two or three bytes, not the replacement character.
      const auto first = static_cast<unsigned char>(utf8.empty() ? 0 : utf8[0]);
      const std::size_t size = first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
      if (size == 0 || utf8.size() != size || utf8 == "\xEF\xBF\xBD") continue;
      std::uint32_t packed = static_cast<std::uint32_t>(utf8.size()) << 24;
      for (std::size_t b = 0; b < utf8.size(); ++b) {
        packed |= std::uint32_t{static_cast<unsigned char>(utf8[b])} << (8 * b);
      }
      (*table)[lead << 8 | trail] = packed;
    }
  }
  return table;
}

const PairTable& pair_table() {
  static const std::unique_ptr<PairTable> table = make_pair_table();
  return *table;
}

}  // namespace

void append_gbk_as_utf8(std::string_view gbk_text, std::string& out) {
  const PairTable& table = pair_table();
  const std::size_t start = out.size();
  // At most three bytes for each two, one for each ASCII byte.
  out.resize(start + gbk_text.size() + gbk_text.size() / 2 + 1);
  char* at = out.data() + start;
  const auto* s = reinterpret_cast<const unsigned char*>(gbk_text.data());
  const std::size_t n = gbk_text.size();
  for (std::size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      *at++ = static_cast<char>(s[i++]);
      continue;
    }
    const std::uint32_t packed = i + 1 < n ? table[s[i] << 8 | s[i + 1]] : 0;
    if (packed == 0) {
      // A byte that is no character here: iconv's own reading of the whole text, U+FFFD and all.
      out.resize(start);
      out.append(gbk_to_utf8(gbk_text));
      return;
    }
    const std::size_t size = packed >> 24;
    at[0] = static_cast<char>(packed);
    at[1] = static_cast<char>(packed >> 8);
    at[2] = static_cast<char>(packed >> 16);
    at += size;
    i += 2;
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace vantorel
