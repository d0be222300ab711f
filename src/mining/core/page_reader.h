// Reading a results page: its related searches (new keywords) and its result figure (the
// requested keyword's count). Plain matching on fixed GBK markers; the page is not parsed as
// HTML. The table reader (table_reader.h) stands beside the line reader for the markup used
// since 2015.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// Outcome of the result-count step for a page requested for a row.
struct CountStep {
  bool set = false;   // false: the row keeps its count
  std::string value;  // the new count when set ("0" when the figure held markup)
  bool operator==(const CountStep&) const = default;
};

struct PageReading {
  std::vector<std::string> related;  // in page order; may hold duplicates and the empty text
  CountStep count;
};

class PageReader {
 public:
  virtual ~PageReader() = default;
  virtual PageReading read(std::string_view gbk_page) const = 0;
};

// The reader of Baidu's line-based markup: links of the block after "相关搜索", each ending a
// line with "</a>"; the figure after "找到相关结果约" (or "找到相关结果") up to "个".
class BaiduLineReader final : public PageReader {
 public:
  PageReading read(std::string_view gbk_page) const override;
};

// The reader in use: the line reader; only when it finds no related search at all does the
// table reader's list take its place. The count step is the line reader's.
class BaiduPageReader final : public PageReader {
 public:
  PageReading read(std::string_view gbk_page) const override;
};

const PageReader& default_page_reader();

// A received body brought into GBK: non-empty valid UTF-8 is converted (characters GBK lacks
// become "?"); anything else is taken to be GBK already and kept as it is.
std::string normalise_page(std::string body);

// The steps of the line reader, on GBK text.
std::vector<std::string> getrelated(std::string_view page);
CountStep read_result_count(std::string_view page);

}  // namespace vantorel
