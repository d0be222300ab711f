#include "mining/core/container_reader.h"

#include "mining/core/link_text.h"
#include "mining/core/markup_scan.h"
#include "mining/core/markup_tag.h"
#include "text/bytes.h"

namespace vantorel {
namespace {

struct Container {
  std::size_t PageMarks::*start;  // where its start tag stands
  std::string_view link_class;    // the stable prefix of the class of its links
};

// In the order they are looked for; a page has one or the other.
constexpr Container kContainers[] = {
    {&PageMarks::rs_new, "rs-link_"},
    {&PageMarks::relativewords, "rw-item"},
};

std::vector<std::string> link_texts(std::string_view block, std::string_view link_class) {
  std::vector<std::string> keywords;
  TagScanner tags(block, 0);
  while (const std::optional<MarkupTag> tag = tags.next()) {
    if (tag->closing || !tag->is("a") || !has_class_prefix(tag->text, link_class)) continue;
    // A link whose end lies past the window is cut: its text is not whole.
    const std::size_t close = find_tag(block, "/a", tag->end);
    if (close == npos) break;
    std::string text = link_text(block.substr(tag->end, close - tag->end));
    if (!text.empty()) keywords.push_back(std::move(text));
    tags.skip_to(close);
  }
  return keywords;
}

}  // namespace

std::optional<std::vector<std::string>> read_related_container(std::string_view gbk_page) {
  return read_related_container(gbk_page, find_page_marks(gbk_page));
}

std::optional<std::vector<std::string>> read_related_container(std::string_view gbk_page,
                                                               const PageMarks& marks) {
  for (const Container& container : kContainers) {
    const std::size_t start = marks.*container.start;
    if (start == npos) continue;
    const std::string_view window = gbk_page.substr(start, kRelatedBlockWindow);
    return link_texts(element_extent(window, 0), container.link_class);
  }
  return std::nullopt;
}

PageReading BaiduContainerReader::read_page(std::string_view gbk_page) const {
  const PageMarks marks = find_page_marks(gbk_page);
  return PageReading{read_related_container(gbk_page, marks).value_or(std::vector<std::string>{}),
                     read_result_count(gbk_page, marks)};
}

}  // namespace vantorel
