#include "mining/core/container_reader.h"

#include "mining/core/link_text.h"
#include "mining/core/markup_scan.h"
#include "mining/core/markup_tag.h"
#include "text/bytes.h"

namespace vantorel {
namespace {

struct Container {
  std::string_view id;
  std::string_view link_class;  // the stable prefix of the class of its links
};

// In the order they are looked for; a page has one or the other.
constexpr Container kContainers[] = {
    {"rs_new", "rs-link_"},
    {"relativewords", "rw-item"},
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
  for (const Container& container : kContainers) {
    const std::size_t start = find_element_with_id(gbk_page, container.id);
    if (start == npos) continue;
    const std::string_view window = gbk_page.substr(start, kRelatedBlockWindow);
    return link_texts(element_extent(window, 0), container.link_class);
  }
  return std::nullopt;
}

PageReading BaiduContainerReader::read_page(std::string_view gbk_page) const {
  return PageReading{read_related_container(gbk_page).value_or(std::vector<std::string>{}),
                     read_result_count(gbk_page)};
}

}  // namespace vantorel
