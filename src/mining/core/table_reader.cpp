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

// Length of the GBK character at text[i]: two for a lead byte followed by a trail byte, else one.
std::size_t char_length(std::string_view text, std::size_t i) {
  return gbk_char_size(text, i, GbkStep::lead_and_trail);
}

// The last character start at or before pos, given that a character starts at floor (<= pos).
// GBK does not resynchronise by itself, but a byte below 0x40 is never part of a two-byte
// character, so walking forward from the last such byte settles it.
std::size_t character_start(std::string_view text, std::size_t floor, std::size_t pos) {
  std::size_t i = pos;
  while (i > floor && static_cast<unsigned char>(text[i - 1]) >= 0x40) --i;
  while (i < pos) {
    const std::size_t next = i + char_length(text, i);
    if (next > pos) break;
    i = next;
  }
  return i;
}

// Whether the text at [hit, hit + size) stands between tags, blanks aside, as a heading does:
// a mention in a sentence, a snippet or a JSON copy has text or quotes beside it.
bool stands_alone(std::string_view text, std::size_t hit, std::size_t size) {
  std::size_t before = hit;
  while (before > 0 && is_ascii_blank(static_cast<unsigned char>(text[before - 1]))) --before;
  if (before > 0 && text[before - 1] != '>') return false;
  std::size_t after = hit + size;
  while (after < text.size() && is_ascii_blank(static_cast<unsigned char>(text[after]))) ++after;
  return after == text.size() || text[after] == '<';
}

// First occurrence of the heading that a person sees: starting a character, standing alone
// between tags, in no comment, script or style. Each step scans back no further than the
// previous hit, so a page full of misaligned or stray hits still costs one pass.
std::size_t find_heading(std::string_view text, std::string_view heading) {
  HiddenMarkup hidden(text);
  std::size_t floor = 0;
  for (std::size_t hit = find_bytes(text, heading); hit != npos;
       hit = find_bytes(text, heading, hit + 1)) {
    floor = character_start(text, floor, hit);
    if (floor != hit || hidden.end_of_hidden(hit) != npos) continue;
    if (stands_alone(text, hit, heading.size())) return hit;
  }
  return npos;
}

// Where the block starts: the container that held it until 2019, else just after the heading.
std::size_t block_start(std::string_view page) {
  static const std::string heading = gbk("相关搜索");
  if (const std::size_t rs = find_element_with_id(page, "rs"); rs != npos) return rs;
  const std::size_t hit = find_heading(page, heading);
  return hit == npos ? npos : hit + heading.size();
}

}  // namespace

std::vector<std::string> read_related_table(std::string_view gbk_page) {
  const std::size_t start = block_start(gbk_page);
  if (start == npos) return {};
  std::size_t end = std::min(gbk_page.size(), start + kTableReaderWindow);
  // A window cut inside a two-byte character ends before it.
  if (end < gbk_page.size()) end = character_start(gbk_page, start, end);
  const std::string_view window = gbk_page.substr(start, end - start);

  const std::size_t table_start = find_tag(window, "table", 0);
  if (table_start == npos) return {};
  std::string_view table = window.substr(table_start);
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
    const std::size_t text_end = close == npos ? table.size() : close;
    std::string text = link_text(table.substr(text_start + 1, text_end - text_start - 1));
    if (!text.empty()) keywords.push_back(std::move(text));
    if (close == npos) break;
    pos = close + 1;
  }
  return keywords;
}

PageReading BaiduTableReader::read_page(std::string_view gbk_page) const {
  return PageReading{read_related_table(gbk_page), read_result_count(gbk_page)};
}

}  // namespace vantorel
