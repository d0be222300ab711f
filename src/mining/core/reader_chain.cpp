#include "mining/core/reader_chain.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "mining/core/container_reader.h"
#include "mining/core/line_reader.h"
#include "mining/core/table_reader.h"

namespace vantorel {
namespace {

constexpr std::string_view kNames[] = {"auto", "container", "line", "table"};

}  // namespace

PageReading BaiduPageReader::read_page(std::string_view gbk_page) const {
  // One scan finds where every reader starts.
  const PageMarks marks = find_page_marks(gbk_page);
  PageReading reading;
  reading.count = read_result_count(gbk_page, marks);
  if (std::optional<std::vector<std::string>> related = read_related_container(gbk_page, marks)) {
    reading.related = std::move(*related);
    return reading;
  }
  // The line reader's keywords less the blank ones: a block of blank lines, or of texts the
  // service shortened or no keyword holds, is no find.
  reading.related = read_related_lines(gbk_page, marks, kRelatedLimit, reading.dropped);
  if (std::all_of(reading.related.begin(), reading.related.end(), [](const std::string& k) {
        return is_shortened_keyword(k) || holds_control_byte(k);
      })) {
    reading.related = read_related_table(gbk_page, marks);
  }
  return reading;
}

const PageReader& default_page_reader() {
  static const BaiduPageReader reader;
  return reader;
}

std::span<const std::string_view> page_reader_names() { return kNames; }

const PageReader* page_reader_named(std::string_view name) {
  static const BaiduContainerReader container;
  static const BaiduLineReader line;
  static const BaiduTableReader table;
  if (name == "auto") return &default_page_reader();
  if (name == "container") return &container;
  if (name == "line") return &line;
  if (name == "table") return &table;
  return nullptr;
}

}  // namespace vantorel
