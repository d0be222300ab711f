#include "mining/core/line_reader.h"

#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

struct Markers {
  std::string related = gbk("相关搜索");
  std::string block_end = "</table></div>";
  std::string tag_end = "\">";
  std::string link_end = "</a>";
};

const Markers& markers() {
  static const Markers m;
  return m;
}

// The text from 1-based position `pos` to the end (empty past the end).
std::string_view from_position(std::string_view text, std::size_t pos) {
  return pos - 1 < text.size() ? text.substr(pos - 1) : std::string_view{};
}

}  // namespace

std::vector<std::string> getrelated(std::string_view page) {
  const Markers& m = markers();
  // A missing marker counts as position 0, so reading starts at the page's eighth byte.
  const std::size_t hit = find_bytes(page, m.related);
  const std::size_t p = hit == npos ? 0 : hit + 1;
  const std::string_view rest = from_position(page, p + m.related.size());

  // Replacing each tag-end marker by CR LF keeps every byte position and cannot make or break
  // a block-end marker, so the block end is found in the text itself and only the part before
  // it is joined. Keep that part less its last 11 bytes.
  const std::size_t end_hit = find_bytes(rest, m.block_end);
  const std::size_t q = end_hit == npos ? 0 : end_hit + 1;
  if (q <= 12) return {};
  std::string joined;
  joined.reserve(q);
  // One byte more than is kept, so that a marker cut in two still ends its piece.
  for (const std::string& piece : splitstr(rest.substr(0, q - 11), m.tag_end)) {
    joined.append(piece);
    joined.append("\r\n");
  }
  const std::string_view block = std::string_view(joined).substr(0, q - 12);

  std::vector<std::string> keywords;
  for (const std::string_view line : split_lines(block)) {
    if (!contains_bytes(line, m.link_end)) continue;
    std::string text = remove_all(line, m.link_end);
    if (text.find('<') == std::string::npos) keywords.push_back(std::move(text));
  }
  return keywords;
}

PageReading BaiduLineReader::read_page(std::string_view gbk_page) const {
  return PageReading{getrelated(gbk_page), read_result_count(gbk_page)};
}

}  // namespace vantorel
