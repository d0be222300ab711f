// The reader in use and the order in which it tries the readers, and the readers by name for
// the command line.
#pragma once

#include <span>
#include <string_view>

#include "mining/core/page_reader.h"

namespace vantorel {

// Today's containers first (container_reader.h): when the page has one, its links are the
// related searches, none if it holds none. On a page without one, the line reader
// (line_reader.h), and only when it finds no keyword, the table reader (table_reader.h). The
// count step is the one all readers share.
class BaiduPageReader final : public PageReader {
 protected:
  PageReading read_page(std::string_view gbk_page) const override;
};

const PageReader& default_page_reader();

// "auto" (the reader in use), then each reader alone in the order the reader in use tries
// them: "container", "line", "table".
std::span<const std::string_view> page_reader_names();

// The reader of that name, or nullptr.
const PageReader* page_reader_named(std::string_view name);

}  // namespace vantorel
