// Reading the related searches from the container the service puts them in at the foot of
// the results today: <div id="rs_new"> on desktop pages since 2020 (links of class
// "rs-link_…" in a table of class "rs-table_…"), <div id="relativewords"> on mobile pages
// (headed "大家还在搜", links of class "rw-item…"). Only a container outside comments, scripts
// and styles counts, so neither a stray "相关搜索" in a snippet or a JSON copy nor an inline
// card titled so among the results is taken for the block.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/page_reader.h"

namespace vantorel {

// The link texts (link_text.h; empty ones dropped) of the first such container, in page
// order, looking no further than kRelatedBlockWindow past its start; nothing when the page
// has no container. Class names are matched by their stable prefix, never their hashed
// suffix.
std::optional<std::vector<std::string>> read_related_container(std::string_view gbk_page);
std::optional<std::vector<std::string>> read_related_container(std::string_view gbk_page,
                                                               const PageMarks& marks);

// The container reader with the shared count step; no container gives no related search.
class BaiduContainerReader final : public PageReader {
 protected:
  PageReading read_page(std::string_view gbk_page) const override;
};

}  // namespace vantorel
