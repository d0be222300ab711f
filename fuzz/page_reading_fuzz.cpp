// Any received body through each page reader, the reader in use, and the page handler's merge
// into a table: no crash, no undefined behaviour, and the readers keep their promises.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "mining/core/container_reader.h"
#include "mining/core/line_reader.h"
#include "mining/core/markup_scan.h"
#include "mining/core/page_handler.h"
#include "mining/core/page_marks.h"
#include "mining/core/reader_chain.h"
#include "mining/core/table_reader.h"
#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace {

using namespace vantorel;

using vantorel::fuzz::check;

// The line reader's keywords by the letter of its rule: the text after the marker with every
// tag-end marker replaced by CR LF, cut 12 bytes before the block's end, split into lines.
std::vector<std::string> lines_by_the_rule(std::string_view page) {
  const std::string marker = gbk("相关搜索");
  const std::size_t hit = find_bytes(page, marker);
  const std::size_t from = hit == npos ? 7 : hit + marker.size();
  if (from >= page.size()) return {};
  std::string joined;
  for (const std::string& piece : splitstr(page.substr(from), "\">")) joined += piece + "\r\n";
  const std::size_t end = find_bytes(joined, "</table></div>");
  if (end == npos || end + 1 <= 12) return {};
  std::vector<std::string> keywords;
  // Lines end at CR or LF; a byte 0 is a byte like another.
  std::vector<std::string_view> lines;
  const std::string_view block = std::string_view(joined).substr(0, end - 11);
  for (std::size_t at = 0; at < block.size();) {
    std::size_t stop = block.find_first_of("\r\n", at);
    if (stop == npos) stop = block.size();
    lines.push_back(block.substr(at, stop - at));
    at = stop;
    if (at < block.size() && block[at] == '\r') ++at;
    if (at < block.size() && block[at] == '\n') ++at;
  }
  for (const std::string_view line : lines) {
    if (!contains_bytes(line, "</a>")) continue;
    std::string text = remove_all(line, "</a>");
    if (text.find('<') == std::string::npos) keywords.push_back(std::move(text));
  }
  return keywords;
}

// The page merged by one reader into the table, as the handler of a row's request when the
// flags say so and the table has rows.
void merge(const PageReader& reader, std::uint8_t flags, const std::string& body,
           KeywordTable& table) {
  const std::int32_t before = table.row_count();
  const std::string seed = (flags & 2) != 0 ? "a" : "";
  const PageContext context{(flags & 1) != 0, seed, flags & 7, 0};
  Tmyhttpget sender;
  if ((flags & 4) != 0 && before > 0) {
    sender.tagstr = std::to_string(before - 1);
    sender.serial = table.row(before - 1).serial;
  } else {
    sender.tagstr = kNoRowTag;
  }
  const PageOutcome outcome = getstr(sender, body, table, context, reader);
  check(outcome.rows_added == table.row_count() - before);
  for (std::int32_t i = 0; i < table.row_count(); ++i) check(table.is_seen(table.keyword(i)));
  check(outcome.progress.minimum <= outcome.progress.position &&
        outcome.progress.position <= outcome.progress.maximum);
}

}  // namespace

// The first input byte chooses the handler's circumstances; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const BaiduContainerReader container_reader;
  static const BaiduLineReader line_reader;
  static const BaiduTableReader table_reader;

  const std::string page = normalise_page(body);
  // Whatever bodies came before (the conversion keeps a buffer between them), the page is the
  // whole body's own conversion into a fresh buffer, or the body when that fails or is empty.
  std::string fresh;
  check(page == (valid_utf8_to_gbk(body, fresh) && !fresh.empty() ? fresh : body));
  // The one scan finds what the searches it stands for find, vector or byte by byte.
  const PageMarks marks = find_page_marks(page);
  for (const PageMarks& other : find_page_marks_every_way(page)) check(marks == other);
  check(marks.related == find_bytes(page, gbk("相关搜索")));
  check(marks.found == find_bytes(page, gbk("找到相关结果")));
  check(marks.found_about == find_bytes(page, gbk("找到相关结果约")));
  check(marks.rs_new == find_element_with_id(page, "rs_new"));
  check(marks.rs == find_element_with_id(page, "rs"));
  check(getrelated(page) == lines_by_the_rule(page));
  const std::optional<std::vector<std::string>> container = read_related_container(page);
  const PageReading by_container = container_reader.read(page);
  const PageReading by_line = line_reader.read(page);
  const PageReading by_table = table_reader.read(page);
  const PageReading in_use = default_page_reader().read(page);
  // The order: the container when the page has one, else line, else table.
  check(in_use.related == (container                 ? by_container.related
                           : by_line.related.empty() ? by_table.related
                                                     : by_line.related));
  check(by_line.count == in_use.count && by_table.count == in_use.count &&
        by_container.count == in_use.count);
  for (const PageReading* reading : {&by_container, &by_line, &by_table, &in_use}) {
    for (const std::string& keyword : reading->related) {
      check(!is_blank_keyword(keyword) && !holds_control_byte(keyword));
    }
  }
  for (const auto* related : {&by_container.related, &by_table.related}) {
    for (const std::string& keyword : *related) {
      // Link texts are trimmed; no blank byte can be a trail byte.
      check(keyword.front() != ' ' && keyword.back() != ' ');
      check(!keyword.starts_with("\xA1\xA1"));
    }
  }

  // One table for the merges: a fresh table per reader would cost more than the reading.
  KeywordTable table;
  for (int i = 0; i < (flags >> 4); ++i) table.add_row("row" + std::to_string(i));
  for (const PageReader* reader : std::vector<const PageReader*>{
           &container_reader, &line_reader, &table_reader, &default_page_reader()}) {
    merge(*reader, flags, body, table);
  }
  return 0;
}
