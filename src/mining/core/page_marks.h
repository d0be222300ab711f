// Where the markers that the page readers start from stand in a page, all found in one pass
// over it: the readers then look only near them, so a page costs about one scan however many
// readers are tried on it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/bytes.h"

namespace vantorel {

struct PageMarks {
  // The first "相关搜索" at any byte (the line reader's start).
  std::size_t related = npos;
  // The first "</table></div>" in what the line reader reads: after `related`'s 8 bytes, or
  // from the page's eighth byte when there is no "相关搜索".
  std::size_t block_end = npos;
  // The first "找到相关结果", and the first "找到相关结果约" (the count step's markers).
  std::size_t found = npos;
  std::size_t found_about = npos;
  // The first "相关搜索" that a person sees as a heading: starting a character, standing alone
  // between tags, in no comment, script or style.
  std::size_t heading = npos;
  // The '<' of the first start tag, in no comment, script or style, whose id is "rs_new",
  // "relativewords" and "rs" (find_element_with_id for each).
  std::size_t rs_new = npos;
  std::size_t relativewords = npos;
  std::size_t rs = npos;

  bool operator==(const PageMarks&) const = default;
};

// The marks of a GBK page, in one pass.
PageMarks find_page_marks(std::string_view page);

// The marks found by each way of scanning that the processor offers (64 or 32 bytes a step, and
// the byte loop every processor has), in that order; for checking them against each other.
std::vector<PageMarks> find_page_marks_every_way(std::string_view page);

// The last character start at or before pos, given that a character starts at floor (<= pos).
// GBK does not resynchronise by itself, but a byte below 0x40 is never part of a two-byte
// character, so walking forward from the last such byte settles it.
std::size_t gbk_character_start(std::string_view text, std::size_t floor, std::size_t pos);

}  // namespace vantorel
