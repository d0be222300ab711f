/*
 * Pins down the byte-level text helpers with tables of inputs and expected results: splitting,
 * line ends, searching, percent encoding and, at the end, the full stop added to error texts. The
 * strings are raw bytes, several of them GBK, where the second byte of a character can equal an
 * ASCII letter or mark. The search is also compared with the standard library's on random text
 * from a fixed seed, so a failure repeats.
 */
#include "text/bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vantorel {
namespace {

using namespace std::string_literals;

// Each delimiter found adds a piece, empty ones included, so two delimiters and "x" give three
// pieces. Empty text is the exception and gives none. A quote and a bracket that are not adjacent
// do not split.
TEST(Splitstr, SplitsAtEveryDelimiterAndKeepsTheLastPiece) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\">b", {"a", "b"}},
      {"\">", {"", ""}},
      {"a\">", {"a", ""}},
      {"\">\">x", {"", "", "x"}},
      {"a\"b>c", {"a\"b>c"}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(splitstr(text, "\">"), pieces) << text;
}

// CR LF is one line end but LF CR is two, hence the empty line in "a\n\rb". A line end at the very
// end opens no further line, unlike a delimiter in splitstr.
TEST(SplitLines, EndsLinesAtCrLfAndCrLfAndStopsAtByteZero) {
  using Lines = std::vector<std::string_view>;
  // The s suffix keeps the bytes after \0; a plain literal would end there and the case would
  // prove nothing.
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\n", {"a", ""}},
      {"\r\n", {""}},
      {"a\0b\nc"s, {"a"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(split_lines(text), lines);
}

TEST(ByteSearch, FindsFirstOccurrenceOnly) {
  EXPECT_EQ(find_bytes("x</a>y</a>", "</a>"), 1u);
  EXPECT_EQ(find_bytes("x</a>y</a>", "</a>", 2), 6u);
  // An empty needle is never found, where std::string::find would give 0; the random comparison
  // below therefore starts at length 1.
  EXPECT_EQ(find_bytes("abc", ""), npos);
  EXPECT_EQ(find_bytes("abc", "abcd"), npos);
  EXPECT_EQ(remove_all("x</a></a>y</a", "</a>"), "xy</a");
  // Removal is a single pass: taking out the inner "</a>" joins "<" and "/a>" into a new one,
  // which stays.
  EXPECT_EQ(remove_all("<</a>/a>", "</a>"), "</a>");
}

TEST(ByteSearch, AgreesWithAPlainSearchAtEveryLengthOffsetAndPlace) {
  // Haystacks from a three-letter alphabet make near misses (first and last byte right, the
  // middle wrong) common; the needle is put at every place, around the 16-byte steps too.
  std::mt19937 random(7);
  const std::string letters = "ab\xCF";
  auto text = [&](std::size_t size) {
    std::string t(size, 'a');
    for (char& c : t) c = letters[random() % letters.size()];
    return t;
  };
  for (std::size_t n = 1; n <= 20; ++n) {
    const std::string needle = text(n);
    for (std::size_t size = 0; size <= 70; ++size) {
      for (std::size_t at = 0; at + n <= size; at += 1 + size / 16) {
        std::string hay = text(size);
        hay.replace(at, n, needle);
        // Starting at the planted needle must find it there; starting one byte later must pass it
        // by.
        for (const std::size_t from : {std::size_t{0}, at, at + 1, size / 2, size}) {
          EXPECT_EQ(find_bytes(hay, needle, from), std::string_view(hay).find(needle, from))
              << "n " << n << " size " << size << " at " << at << " from " << from;
        }
      }
      const std::string hay = text(size);  // mostly without the needle
      EXPECT_EQ(find_bytes(hay, needle), hay.find(needle)) << "n " << n << " size " << size;
    }
  }
}

TEST(PercentEncode, EachRuleKeepsItsBytesAndEncodesTheRestInUpperCase) {
  using enum PercentKeep;
  struct Case {
    const char* name;
    PercentKeep keep;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"none: letters too", none, "abc", "%61%62%63"},
      {"none: byte zero", none, "\0"s, "%00"},
      {"none: byte FF", none, "\xFF", "%FF"},
      {"none: tab", none, "\t", "%09"},
      {"none: blank", none, "a b", "%61%20%62"},
      {"none: empty", none, "", ""},
      {"none: GBK", none, "\xB9\xA4\xBE\xDF", "%B9%A4%BE%DF"},
      {"unreserved: kept", unreserved, "Az09-._~", "Az09-._~"},
      {"unreserved: reserved", unreserved, "a&b c#d=e+f%", "a%26b%20c%23d%3De%2Bf%25"},
      {"unreserved: GBK trail letter", unreserved, "\xB9\xA4\x81\x41", "%B9%A4%81A"},
      {"form: blank as plus", form, "a b&c=d", "a+b%26c%3Dd"},
      {"form: unreserved marks encoded", form, "-._~", "%2D%2E%5F%7E"},
      {"form: GBK trail letter", form, "\x81\x41", "%81A"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_encode(c.in, c.keep), c.out) << c.name;
}

}  // namespace
}  // namespace vantorel

#include "text/error_text.h"

namespace vantorel {
namespace {

// The last character decides by its value: "!" (21) and a blank (20) sort before "." (2E) and get
// no stop, while "2" (32) gets one. Empty text stays empty.
TEST(ErrorText, FullStopAfterCharactersThatSortAfterAFullStop) {
  const std::pair<std::string, std::string> cases[] = {
      {"Cannot create file", "Cannot create file."},
      {"Error 42", "Error 42."},
      {"done.", "done."},
      {"wrong!", "wrong!"},
      {"ends in blank ", "ends in blank "},
      {"", ""},
      {"\xCD\xF8\xB2\xBB\xCD\xA8", "\xCD\xF8\xB2\xBB\xCD\xA8."},  // ends in a Chinese character
      {"x\x81\x41", "x\x81\x41."},  // its trail byte is "A"; the character counts, not the byte
      {"\x81\x2E", "\x81\x2E."},    // a trail byte "." is not a full stop of its own
      {"x\x81", "x\x81."},          // a lead byte at the end is the last character
      {"\x80", "\x80."},
      {"\xFF", "\xFF."},
  };
  for (const auto& [text, reported] : cases) EXPECT_EQ(with_full_stop(text), reported) << text;
}

}  // namespace
}  // namespace vantorel
