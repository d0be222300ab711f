// Byte-string helpers over GBK text: searches, the query encoding and the splitting rules
// that page reading relies on. Positions and lengths are byte counts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

inline constexpr std::size_t npos = std::string_view::npos;

// First occurrence of needle in hay at or after `from`, or npos. Case-sensitive byte search.
// The empty needle is never found (as a Pascal Pos of an empty text gives 0).
std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from = 0);

inline bool contains_bytes(std::string_view hay, std::string_view needle) {
  return find_bytes(hay, needle) != npos;
}

// The pieces of text between occurrences of the delimiter; the empty text gives no piece at
// all, otherwise the piece after the last delimiter is kept even when it is empty.
std::vector<std::string> splitstr(std::string_view text, std::string_view delimiter);

// The text with every occurrence of `what` removed (scanning left to right, never rescanning
// what a removal joins).
std::string remove_all(std::string_view text, std::string_view what);

// Lines as a text-list assignment makes them: a line ends at CR, at LF or at the pair CR LF;
// a byte 0 ends the text; a final line break adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace vantorel

namespace vantorel {

// Which bytes percent_encode writes as they are; every other byte becomes "%" and two
// upper-case hexadecimal digits.
enum class PercentKeep {
  none,        // every byte encoded, as the search addresses are: "a b" gives "%61%20%62"
  unreserved,  // A-Z a-z 0-9 - . _ ~ kept: a query value of the community site's addresses
  form,        // A-Z a-z 0-9 kept and a space written "+": a value of a form body
};

std::string percent_encode(std::string_view bytes, PercentKeep keep);

}  // namespace vantorel
