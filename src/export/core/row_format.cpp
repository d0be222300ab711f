#include "export/core/row_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vantorel {
namespace {

// Decimal digits of the largest row number or count kept as a number.
constexpr std::size_t kNumberBytes = 10;
// A number is stored as a whole word of this size, of which its digits are the start.
constexpr std::size_t kNumberStore = 16;
// A row's position is stored as a whole word of this size, of which its digits are the start.
constexpr std::size_t kPositionBytes = 16;

std::uint64_t load8(const char* at) {
  std::uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}
void store8(char* at, std::uint64_t w) { std::memcpy(at, &w, sizeof w); }
std::uint32_t load4(const char* at) {
  std::uint32_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}
void store4(char* at, std::uint32_t w) { std::memcpy(at, &w, sizeof w); }

constexpr std::uint64_t kOnes = 0x0101010101010101u;

// Nonzero when a byte of `w` is below 0x2D. The bytes a CSV field is quoted for (',', '"', CR
// and LF) all are, besides only a few others (the blank, '!', '#' to '+' and control bytes);
// no GBK byte is, lead or trail, so the bytes can be looked at without the characters.
std::uint64_t low_bytes(std::uint64_t w) { return (w - kOnes * 0x2D) & ~w & (kOnes * 0x80); }

bool needs_quotes(std::string_view field) {
  for (const char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

// Copies a field to `at`; false when it surely needs no quotes (else it may). Eight bytes at a
// time, the last word overlapping the one before, so that nothing before or past the field is
// read or written: several times quicker than memcpy and a look at every byte.
bool copy_field(char* at, std::string_view field) {
  const char* from = field.data();
  const std::size_t n = field.size();
  if (n >= 8) {
    std::uint64_t low = 0;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      const std::uint64_t w = load8(from + i);
      store8(at + i, w);
      low |= low_bytes(w);
    }
    const std::uint64_t w = load8(from + n - 8);
    store8(at + n - 8, w);
    return (low | low_bytes(w)) != 0;
  }
  if (n >= 4) {
    const std::uint32_t first = load4(from);
    const std::uint32_t last = load4(from + n - 4);
    store4(at, first);
    store4(at + n - 4, last);
    return low_bytes(first | std::uint64_t{last} << 32) != 0;
  }
  // Up to three bytes: the first, the middle and the last cover them all.
  if (n > 0) {
    at[0] = from[0];
    at[n / 2] = from[n / 2];
    at[n - 1] = from[n - 1];
  }
  return n > 0;
}

// Writes the field at `at`, quoted when kQuote and needed; returns the end.
template <bool kQuote>
char* put_field(char* at, std::string_view field) {
  const bool maybe = copy_field(at, field);
  if (!kQuote || !maybe || !needs_quotes(field)) return at + field.size();
  *at++ = '"';
  for (const char c : field) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}

// The most bytes a field can take: every byte a doubled quote, and the quotes around.
std::size_t most_bytes(std::string_view field) { return 2 * field.size() + 2; }

// Two decimal digits for each value below 100.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes n in decimal at `at`, storing kNumberStore bytes there; returns the end. All ten digits
// are made in a register and the leading zeros shifted out by a length found without a loop:
// counts have any length, and branches on it would be guessed wrong half the time. (Digits
// stored one pair at a time and read back as a word would wait for the stores each time.)
char* put_number(char* at, std::uint32_t n) {
  using Digits = unsigned __int128;
  const auto pair = [](std::uint32_t v) {
    std::uint16_t p;
    std::memcpy(&p, &kDigitPairs[2 * v], sizeof p);
    return Digits{p};
  };
  const std::uint32_t low = n % 100000000;
  const std::uint32_t high = low / 10000;
  const std::uint32_t rest = low % 10000;
  // The first digit in the lowest byte, as they are stored.
  const Digits digits = pair(n / 100000000) | pair(high / 100) << 16 | pair(high % 100) << 32 |
                        pair(rest / 100) << 48 | pair(rest % 100) << 64;
  // 10^k, with 0 in place of 1 so that 0 takes one digit.
  static constexpr std::uint32_t kPowers[] = {0,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  const int guess = (std::bit_width(n | 1) * 1233) >> 12;  // about log10 of the top bit
  const std::size_t size = static_cast<std::size_t>(guess) + (n >= kPowers[guess] ? 1 : 0);
  const Digits shifted = digits >> (8 * (kNumberBytes - size));
  static_assert(sizeof shifted == kNumberStore);
  std::memcpy(at, &shifted, sizeof shifted);
  return at + size;
}

// The rows' positions counted up in decimal in place of a conversion each
// row.
class Position {
 public:
  // Counts on from `last`, the position before the first.
  explicit Position(std::uint32_t last) {
    size_ = static_cast<std::size_t>(put_number(digits_, last) - digits_);
  }
  // Counts one up and writes the position at `at`; kPositionBytes bytes are stored there.
  char* put_next(char* at) {
    std::size_t i = size_;
    while (i > 0 && digits_[i - 1] == '9') digits_[--i] = '0';
    if (i > 0) {
      ++digits_[i - 1];
    } else {
      digits_[0] = '1';
      digits_[size_++] = '0';
    }
    std::memcpy(at, digits_, kPositionBytes);
    return at + size_;
  }

 private:
  char digits_[kPositionBytes] = {};
  std::size_t size_;
};

// How many rows ahead the keywords are asked for: far enough that a load from memory is done
// when its row is written.
constexpr std::int32_t kPrefetchRows = 32;

// Rows are written with plain stores into room made ahead, much cheaper than growing a text a
// field at a time.
template <bool kQuote>
std::size_t put_rows(const KeywordTable& table, std::int32_t first, std::int32_t end,
                     std::vector<char>& buffer) {
  if (buffer.size() < kRowBufferBytes) buffer.resize(kRowBufferBytes);
  char* at = buffer.data();
  char* stop = at + buffer.size();
  Position position(static_cast<std::uint32_t>(first));
  for (std::int32_t i = first; i < end; ++i) {
    // Sorted rows read their keywords from all over the arena: ask for them ahead of time.
    if (i + kPrefetchRows < end) table.prefetch_keyword(i + kPrefetchRows);
    const auto [keyword, count] = table.cells(i);
    const std::size_t most = kPositionBytes + 1 + most_bytes(keyword) + 1 +
                             (count.is_number ? kNumberStore : most_bytes(count.text)) + 2;
    if (most > static_cast<std::size_t>(stop - at)) {
      const std::size_t used = static_cast<std::size_t>(at - buffer.data());
      buffer.resize(std::max(2 * buffer.size(), used + most));
      at = buffer.data() + used;
      stop = buffer.data() + buffer.size();
    }
    at = position.put_next(at);
    *at++ = ',';
    at = put_field<kQuote>(at, keyword);
    *at++ = ',';
    at = count.is_number ? put_number(at, count.number) : put_field<kQuote>(at, count.text);
    *at++ = '\r';
    *at++ = '\n';
  }
  return static_cast<std::size_t>(at - buffer.data());
}

}  // namespace

std::size_t format_rows(const KeywordTable& table, std::int32_t first, std::int32_t end, bool quote,
                        std::vector<char>& buffer) {
  return quote ? put_rows<true>(table, first, end, buffer)
               : put_rows<false>(table, first, end, buffer);
}

}  // namespace vantorel
