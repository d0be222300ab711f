#include "mining/core/line_reader.h"

#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr std::string_view kLinkEnd = "</a>";

// Calls `take` with each keyword of the block, in order. The block is the text after
// "相关搜索" (from the page's eighth byte when it has none) up to its "</table></div>", less
// that marker and the 11 bytes before it, with every tag-end marker (">) read as a line break;
// a line of it that holds "</a>" is a keyword once every "</a>" is removed, unless markup is
// left. The block is read where it stands: a line is never longer than the bytes between two
// breaks, so nothing is copied but the keywords.
template <typename Take>
void for_each_line_keyword(std::string_view page, const PageMarks& marks, Take take) {
  // A missing marker counts as position 0: reading starts 8 bytes after position 0.
  const std::size_t rest_start = marks.related == npos ? 7 : marks.related + 8;
  if (marks.block_end == npos || rest_start > marks.block_end) return;
  // q is the marker's 1-based position in the text read; keep its first q - 12 bytes.
  const std::size_t q = marks.block_end - rest_start + 1;
  if (q <= 12) return;
  const std::string_view rest = page.substr(rest_start);
  const std::size_t kept = q - 12;

  auto line = [&](std::size_t start, std::size_t end) {
    const std::string_view text = rest.substr(start, end - start);
    if (!contains_bytes(text, kLinkEnd)) return;
    std::string keyword = remove_all(text, kLinkEnd);
    if (keyword.find('<') == std::string::npos) take(std::move(keyword));
  };
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < kept) {
    // A byte 0 is a byte like another: a keyword holding it is left out by the readers' rule
    // on control bytes, and the links after it are still read.
    const char c = rest[i];
    if (c == '\r' || c == '\n') {
      line(start, i);
      start = ++i;
    } else if (c == '"' && rest[i + 1] == '>') {
      // The markers are looked for one byte past what is kept, so a marker cut in two still
      // ends its line.
      line(start, i);
      i += 2;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < kept) line(start, kept);
}

}  // namespace

std::vector<std::string> getrelated(std::string_view page) {
  const PageMarks marks = find_page_marks(page);
  std::vector<std::string> keywords;
  for_each_line_keyword(page, marks, [&](std::string&& k) { keywords.push_back(std::move(k)); });
  return keywords;
}

std::vector<std::string> read_related_lines(std::string_view page, const PageMarks& marks,
                                            std::size_t limit, std::size_t& dropped) {
  std::vector<std::string> keywords;
  for_each_line_keyword(page, marks, [&](std::string&& k) {
    if (is_blank_keyword(k)) return;
    if (keywords.size() < limit) {
      keywords.push_back(std::move(k));
    } else {
      ++dropped;
    }
  });
  return keywords;
}

PageReading BaiduLineReader::read_page(std::string_view gbk_page) const {
  const PageMarks marks = find_page_marks(gbk_page);
  PageReading reading;
  reading.related = read_related_lines(gbk_page, marks, kRelatedLimit, reading.dropped);
  reading.count = read_result_count(gbk_page, marks);
  return reading;
}

}  // namespace vantorel
