// Reading the related searches from the table markup the service has used since 2015: after
// "相关搜索" a table whose cells hold the links, the whole table on one line, so no line ends
// in "</a>" and the line reader finds nothing there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/page_reader.h"

namespace vantorel {

// How far past the marker the table reader looks, so that a hostile page stays cheap.
inline constexpr std::size_t kTableReaderWindow = 64 * 1024;

// The texts of the links of the first table after the first "相关搜索" (up to its "</table>",
// or to the end of what is looked at), in page order: inner tags removed, character references
// decoded (a character GBK lacks becomes "?"), runs of ASCII blanks inside made one blank,
// ASCII and full-width blanks trimmed at both ends, empty texts dropped. GBK in and out; no
// match ever starts inside a two-byte character.
std::vector<std::string> read_related_table(std::string_view gbk_page);

// The table reader with the line reader's count step.
class BaiduTableReader final : public PageReader {
 public:
  PageReading read(std::string_view gbk_page) const override;
};

}  // namespace vantorel
