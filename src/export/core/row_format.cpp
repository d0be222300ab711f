#include "export/core/row_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "mining/core/table_columns.h"

namespace vantorel {
namespace {

// A row number or a count kept as a number (at most ten digits) is stored as a whole word of
// this size, of which its digits are the start.
constexpr std::size_t kNumberStore = 16;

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
[[gnu::always_inline]] inline bool copy_field(char* at, std::string_view field) {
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
[[gnu::always_inline]] inline char* put_field(char* at, std::string_view field) {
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

using Digits = unsigned __int128;

// The eight decimal digits of v < 10^8 in a word, the first in the lowest byte: split into
// halves, quarters and digits in the word's lanes at once, by multiplying with the inverses of
// 100 and 10 (exact for the values a lane holds).
[[gnu::always_inline]] inline std::uint64_t eight_digits(std::uint32_t v) {
  std::uint64_t x = (v / 10000) | std::uint64_t{v % 10000} << 32;
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Fu;
  x = (x - hundreds * 100) << 16 | hundreds;
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Fu;
  x = (x - tens * 10) << 8 | tens;
  return x | 0x3030303030303030u;
}

// n in decimal, the first digit in the lowest byte as they are stored, and their number; the
// leading zeros are shifted out by a length found without a loop, as counts have any length
// and branches on it would be guessed wrong half the time. (Digits stored a pair at a time and
// read back as a word would wait for the stores each time.)
[[gnu::always_inline]] inline Digits decimal(std::uint32_t n, std::size_t& size) {
  if (n < 100000000) {
    // 10^k, with 0 in place of 1 so that 0 takes one digit.
    static constexpr std::uint32_t kPowers[] = {0,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};
    const int guess = (std::bit_width(n | 1) * 1233) >> 12;  // about log10 of the top bit
    size = static_cast<std::size_t>(guess) + (n >= kPowers[guess] ? 1 : 0);
    return eight_digits(n) >> (8 * (8 - size));
  }
  const std::uint32_t top = n / 100000000;  // 1 to 42
  std::uint16_t first;
  std::memcpy(&first, &kDigitPairs[2 * top], sizeof first);
  const std::size_t top_size = top < 10 ? 1 : 2;
  if (top < 10) first >>= 8;
  size = top_size + 8;
  return Digits{first} | Digits{eight_digits(n % 100000000)} << (8 * top_size);
}

static_assert(sizeof(Digits) == kNumberStore);

// Writes n in decimal at `at`, storing kNumberStore bytes there; returns the end.
[[gnu::always_inline]] inline char* put_number(char* at, std::uint32_t n) {
  std::size_t size;
  const Digits digits = decimal(n, size);
  std::memcpy(at, &digits, sizeof digits);
  return at + size;
}

// The rows' positions, counted up in their digits: the last digit goes up by one, and only
// when it is a 9 (one row in ten) is the number made anew.
class Position {
 public:
  explicit Position(std::uint32_t first) { start(first); }
  // Writes the position at `at`, storing kNumberStore bytes there, and counts on; returns the
  // end.
  char* put_next(char* at) {
    std::memcpy(at, &digits_, sizeof digits_);
    char* const end = at + size_;
    if (static_cast<char>(digits_ >> last_) != '9') {
      digits_ += Digits{1} << last_;
      ++value_;
    } else {
      start(value_ + 1);
    }
    return end;
  }

 private:
  void start(std::uint32_t value) {
    value_ = value;
    digits_ = decimal(value, size_);
    last_ = static_cast<unsigned>(8 * (size_ - 1));
  }

  Digits digits_;
  std::uint32_t value_;
  std::size_t size_;
  unsigned last_;  // the place of the last digit, in bits
};

// How many rows ahead the keywords are asked for: far enough that a load from memory is done
// when its row is written.
constexpr std::int32_t kPrefetchRows = 32;

// The most bytes a field's value can take as written.
std::size_t most_bytes(const FieldValue& value) {
  return value.is_number ? kNumberStore : most_bytes(value.text);
}

// Writes default column kAt's field at `at`, after a comma unless it is the first; returns the
// end. The value is taken from the row's cells here rather than kept in an array for the row:
// the bytes stored through `at` might alias such an array, which then stays in memory and is
// read again after each store (half as fast again).
template <bool kQuote, std::size_t kAt>
[[gnu::always_inline]] inline char* put_column(char* at, const KeywordTable& table, std::int32_t i,
                                               const KeywordTable::Cells cells,
                                               Position& position) {
  if constexpr (kAt > 0) *at++ = ',';
  if constexpr (kDefaultColumns[kAt].written == ColumnField::position) {
    return position.put_next(at);  // the same digits, counted up rather than made anew
  } else {
    const FieldValue value = field_value<kDefaultColumns[kAt].written>(table, i, cells);
    return value.is_number ? put_number(at, value.number) : put_field<kQuote>(at, value.text);
  }
}

// The fields written, those of the default columns, known at compile time: each row's fields are
// written with no choice made at run time but the ones their values call for.
using WrittenColumns = std::make_index_sequence<kDefaultColumns.size()>;

// Rows are written with plain stores into room made ahead, much cheaper than growing a text a
// field at a time.
template <bool kQuote, std::size_t... kColumn>
std::size_t put_rows(const KeywordTable& table, std::int32_t first, std::int32_t end,
                     std::vector<char>& buffer, std::index_sequence<kColumn...>) {
  if (buffer.size() < kRowBufferBytes) buffer.resize(kRowBufferBytes);
  Position position(static_cast<std::uint32_t>(first) + 1);
  char* at = buffer.data();
  char* stop = at + buffer.size();
  for (std::int32_t i = first; i < end; ++i) {
    // Sorted rows read their keywords from all over the arena: ask for them ahead of time.
    if (i + kPrefetchRows < end) table.prefetch_keyword(i + kPrefetchRows);
    const KeywordTable::Cells cells = table.cells(i);
    // The fields, a comma between each two, CR LF.
    const std::size_t most =
        (most_bytes(field_value<kDefaultColumns[kColumn].written>(table, i, cells)) + ...) +
        sizeof...(kColumn) + 1;
    if (most > static_cast<std::size_t>(stop - at)) {
      // Room for the rows left at the bytes a row has taken so far and an eighth more, and at
      // least a quarter more than there was, so that a buffer kept for many pieces ends near
      // the size they need rather than up to twice it, and grows only a few times.
      const std::size_t used = static_cast<std::size_t>(at - buffer.data());
      const auto done = static_cast<std::size_t>(i - first);
      const auto left = static_cast<std::size_t>(end - i);
      const std::size_t guess = done == 0 ? 0 : used + (used / done + 1) * left / 8 * 9;
      buffer.resize(std::max({guess, buffer.size() + buffer.size() / 4, used + most}));
      at = buffer.data() + used;
      stop = buffer.data() + buffer.size();
    }
    ((at = put_column<kQuote, kColumn>(at, table, i, cells, position)), ...);
    *at++ = '\r';
    *at++ = '\n';
  }
  return static_cast<std::size_t>(at - buffer.data());
}

}  // namespace

std::size_t format_rows(const KeywordTable& table, std::int32_t first, std::int32_t end, bool quote,
                        std::vector<char>& buffer) {
  return quote ? put_rows<true>(table, first, end, buffer, WrittenColumns{})
               : put_rows<false>(table, first, end, buffer, WrittenColumns{});
}

}  // namespace vantorel
