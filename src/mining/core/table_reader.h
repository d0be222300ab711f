// Reading the related searches from the table markup the service has used since 2015: a table
// whose cells hold the links, the whole table on one line, so no line ends in "</a>" and the
// line reader finds nothing there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/page_reader.h"

namespace vantorel {

// How far past the block's start the table reader looks.
inline constexpr std::size_t kTableReaderWindow = kRelatedBlockWindow;

// The texts of the links (link_text.h; empty ones dropped) of the first table after the
// block's start, up to its "</table>" or to the end of what is looked at, in page order. The
// block starts at the container <div id="rs"> of the pages of 2015-2019, or, on a page
// without it, after the first heading "相关搜索": the words standing alone between tags, in no
// comment, script or style and never starting inside a two-byte character. A mention in a
// snippet or in a JSON copy is no heading.
std::vector<std::string> read_related_table(std::string_view gbk_page);
std::vector<std::string> read_related_table(std::string_view gbk_page, const PageMarks& marks);

// The table reader with the line reader's count step.
class BaiduTableReader final : public PageReader {
 protected:
  PageReading read_page(std::string_view gbk_page) const override;
};

}  // namespace vantorel
