/*
 * Pulls the related search keywords out of a GBK page by walking the links of one table. The page
 * marks are found first and fix where a bounded window starts; the first table in that window is
 * cut out, and its link texts are collected in page order. A page with neither mark, or no table
 * in the window, gives an empty list.
 */
#include "mining/core/table_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mining/core/link_text.h"
#include "mining/core/markup_scan.h"
#include "mining/core/markup_tag.h"
#include "text/bytes.h"
#include "text/gbk_char.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Where the block starts: the container that held it until 2019, else just after the heading.
std::size_t block_start(const PageMarks& marks) {
  if (marks.rs != npos) return marks.rs;
  constexpr std::size_t kHeadingBytes = 8;  // "相关搜索" in GBK
  return marks.heading == npos ? npos : marks.heading + kHeadingBytes;
}

}  // namespace

std::vector<std::string> read_related_table(std::string_view gbk_page) {
  return read_related_table(gbk_page, find_page_marks(gbk_page));
}

// The marks must come from this same page: a start past its end would make substr throw.
std::vector<std::string> read_related_table(std::string_view gbk_page, const PageMarks& marks) {
  const std::size_t start = block_start(marks);
  if (start == npos) return {};
  std::size_t end = std::min(gbk_page.size(), start + kTableReaderWindow);
  // A window cut inside a two-byte character ends before it.
  if (end < gbk_page.size()) end = gbk_character_start(gbk_page, start, end);
  const std::string_view window = gbk_page.substr(start, end - start);

  const std::size_t table_start = find_tag(window, "table", 0);
  if (table_start == npos) return {};
  std::string_view table = window.substr(table_start);
  // Searching from 1 steps past the table's own opening tag; without an end tag the table runs to
  // the window's end.
  if (const std::size_t table_end = find_tag(table, "/table", 1); table_end != npos)
    table = table.substr(0, table_end);

  std::vector<std::string> keywords;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = find_tag(table, "a", pos);
    if (open == npos) break;
    const std::size_t text_start = table.find('>', open);
    if (text_start == npos) break;
    const std::size_t close = find_tag(table, "/a", text_start + 1);
    // An unclosed last link takes the rest of the table as its text, and the loop then stops.
    const std::size_t text_end = close == npos ? table.size() : close;
    std::string text = link_text(table.substr(text_start + 1, text_end - text_start - 1));
    if (!text.empty()) keywords.push_back(std::move(text));
    if (close == npos) break;
    // Moving past the closing tag's first byte makes every round advance, so the loop ends.
    pos = close + 1;
  }
  return keywords;
}

PageReading BaiduTableReader::read_page(std::string_view gbk_page) const {
  const PageMarks marks = find_page_marks(gbk_page);
  return PageReading{read_related_table(gbk_page, marks), read_result_count(gbk_page, marks)};
}

}  // namespace vantorel
