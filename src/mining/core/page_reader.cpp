#include "mining/core/page_reader.h"

#include <algorithm>

#include <vector>

#include "mining/core/markup_tag.h"
#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

struct Markers {
  std::string found_about = gbk("找到相关结果约");
  std::string found = gbk("找到相关结果");
  std::string unit = gbk("个");
};

const Markers& markers() {
  static const Markers m;
  return m;
}

}  // namespace

std::string normalise_page(std::string body) {
  if (body.empty()) return body;
  // One pass checks and converts. GBK is never longer than the UTF-8 it comes from, so the
  // buffers trade places: the body leaves with the converted text, and its own buffer stays
  // for the next page, which spares the allocator (and the kernel) a fresh one of page size,
  // and the conversion a pass that zeroes it.
  thread_local std::string scratch;
  if (body.size() < scratch.capacity() / 2) {
    // A body much smaller than the pages before it (an answer of suggestions between two
    // pages) converts into a buffer of its own, so that the page-size one is kept.
    std::string converted;
    if (!valid_utf8_to_gbk(body, converted) || converted.empty()) return body;
    return converted;
  }
  if (!valid_utf8_to_gbk(body, scratch) || scratch.empty()) return body;
  body.swap(scratch);
  return body;
}

CountStep read_result_count(std::string_view page) {
  return read_result_count(page, find_page_marks(page));
}

CountStep read_result_count(std::string_view page, const PageMarks& marks) {
  const Markers& m = markers();
  // The longer marker wins wherever it stands.
  const std::size_t first = marks.found;
  const std::size_t about = marks.found_about;
  if (first == npos) return {};
  const std::string_view figure = about != npos ? page.substr(about + m.found_about.size())
                                                : page.substr(first + m.found.size());
  const std::size_t unit = find_bytes(figure, m.unit);
  const std::string c = remove_all(unit == npos ? std::string_view{} : figure.substr(0, unit), ",");
  if (c.empty()) return {};
  if (c.find_first_of("<>") != std::string::npos) return {true, "0"};
  return {true, c};
}

PageReading PageReader::read(std::string_view gbk_page) const {
  PageReading reading = read_page(gbk_page);
  // No row of blanks, and none holding a control byte (a line break or an escape inside a
  // keyword would break the table's line-based files and the terminal showing them).
  std::erase_if(reading.related, [](const std::string& keyword) {
    return is_blank_keyword(keyword) || holds_control_byte(keyword);
  });
  // A text the service shortened is no keyword anyone typed: left out, and counted.
  reading.dropped += std::erase_if(reading.related, is_shortened_keyword);
  if (reading.related.size() > kRelatedLimit) {
    reading.dropped += reading.related.size() - kRelatedLimit;
    reading.related.resize(kRelatedLimit);
  }
  return reading;
}

bool is_blank_keyword(std::string_view keyword) { return trim_blanks(keyword).empty(); }

bool holds_control_byte(std::string_view text) {
  // No control byte can be part of a two-byte GBK character (trail bytes start at 40 and skip
  // 7F), so the bytes can be looked at one by one.
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

bool is_shortened_keyword(std::string_view keyword) {
  // "…" in GBK is A1 AD; its trail byte is never a character of its own, nor is "." a trail
  // byte, so both endings are whole characters.
  const std::string_view text = trim_blanks(keyword);
  return text.ends_with("...") || text.ends_with("\xA1\xAD");
}

}  // namespace vantorel
