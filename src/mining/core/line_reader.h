// The reader of the line-based markup: the links of the block after "相关搜索", each ending a
// line with "</a>", up to the block's "</table></div>".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mining/core/page_reader.h"

namespace vantorel {

class BaiduLineReader final : public PageReader {
 protected:
  PageReading read_page(std::string_view gbk_page) const override;
};

// The related-search step of the line reader, on GBK text; its lines are kept as they stand
// (an empty link text too: the reader's callers drop blank keywords).
std::vector<std::string> getrelated(std::string_view page);

// The same from the page's marks, as the reader takes them: blank keywords left out, the first
// `limit` of the others kept and the rest counted in `dropped`.
std::vector<std::string> read_related_lines(std::string_view page, const PageMarks& marks,
                                            std::size_t limit, std::size_t& dropped);

}  // namespace vantorel
