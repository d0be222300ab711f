// Reading a results page: its related searches (new keywords) and its result figure (the
// requested keyword's count). The readers match fixed GBK markers and walk markup without
// parsing it as HTML. Each reader lives in a file of its own (line_reader.h, table_reader.h,
// container_reader.h); the order in which they are tried lives in reader_chain.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/page_marks.h"

namespace vantorel {

// How far past the start of the related-search block a reader of markup looks, so that a
// hostile page stays cheap.
inline constexpr std::size_t kRelatedBlockWindow = 64 * 1024;

// How many related searches a page yields at most. Real pages show about ten; a page that
// holds thousands is hostile or broken, and taking them all would let one page fill the table
// and hold the crawl while it is merged.
inline constexpr std::size_t kRelatedLimit = 300;

// Outcome of the result-count step for a page requested for a row.
struct CountStep {
  bool set = false;   // false: the row keeps its count
  std::string value;  // the new count when set ("0" when the figure held markup)
  bool operator==(const CountStep&) const = default;
};

struct PageReading {
  std::vector<std::string> related;  // in page order; may hold duplicates
  CountStep count;
  std::size_t dropped = 0;  // related searches past kRelatedLimit, left out
};

class PageReader {
 public:
  virtual ~PageReader() = default;
  // What the reader finds, less every keyword that is blank only (such a keyword would make a
  // row of blanks, whichever reader let it through), and no more than kRelatedLimit of them.
  PageReading read(std::string_view gbk_page) const;

 protected:
  virtual PageReading read_page(std::string_view gbk_page) const = 0;
};

// Whether a GBK keyword holds nothing but ASCII blanks and full-width blanks (A1 A1).
bool is_blank_keyword(std::string_view keyword);
// Whether the text holds a control byte (below 20 hex, or 7F): no keyword's.
bool holds_control_byte(std::string_view text);
// A keyword the service shortened for show: its text ends in "..." or "…" (GBK).
bool is_shortened_keyword(std::string_view keyword);

// A received body brought into GBK: non-empty valid UTF-8 is converted (characters GBK lacks
// become "?"); anything else is taken to be GBK already and kept as it is.
std::string normalise_page(std::string body);

// The result-count step every reader shares: the figure after "找到相关结果约" (or
// "找到相关结果") up to "个".
CountStep read_result_count(std::string_view page);
CountStep read_result_count(std::string_view page, const PageMarks& marks);

}  // namespace vantorel
