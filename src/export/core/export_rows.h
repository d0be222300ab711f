// What an export writes: the table's rows, where each row came from, and which columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mining/core/keyword_table.h"
#include "mining/core/row_origin.h"

namespace vantorel {

// The columns a file can hold, in the order of the detailed CSV.
enum class ExportColumn : std::uint8_t {
  position,  // "序号": the row's place in the table's current order, from 1
  keyword,   // "关键词"
  count,     // "百度收录量": the result count as stored
  source,    // "来源": 相关搜索, 下拉词 or 后缀扩展; empty when unknown
  parent,    // "上级关键词": the keyword whose answer brought the row; empty when unknown
  depth,     // "层级": how far from the seed, from 1; empty when unknown
};

// The design's three columns, and those with each row's origin after them.
inline constexpr ExportColumn kDesignColumns[] = {ExportColumn::position, ExportColumn::keyword,
                                                  ExportColumn::count};
inline constexpr ExportColumn kOriginColumns[] = {ExportColumn::position, ExportColumn::keyword,
                                                  ExportColumn::count,    ExportColumn::source,
                                                  ExportColumn::parent,   ExportColumn::depth};

// The column's caption in GBK.
const std::string& export_column_caption(ExportColumn column);

// The captions of `columns` joined by "," in GBK, with no line end.
std::string export_header_line(std::span<const ExportColumn> columns);

// The text of a row's source in GBK ("相关搜索", "下拉词", "后缀扩展"), empty for one unknown or
// of another kind; and the source such a text names (unknown for any other text).
std::string_view source_text(RowSource source);
RowSource source_named(std::string_view gbk_text);

// Row i's origin as written: texts in GBK, depth 0 when unknown.
struct OriginCells {
  std::string_view source;
  std::string parent;
  std::int32_t depth = 0;
};

// Where an export takes each row's origin from. Read from several threads at once.
class OriginTexts {
 public:
  virtual ~OriginTexts() = default;
  virtual OriginCells at(const KeywordTable& table, std::int32_t i) const = 0;
};

// The table's own record of its rows' origins.
const OriginTexts& table_origins();

struct ExportRows {
  const KeywordTable& table;
  const OriginTexts& origins = table_origins();
  // The columns written by a form that writes the columns it is given (the workbook).
  std::span<const ExportColumn> columns = kOriginColumns;
};

// Where an export's bytes go: a file being written, or a text.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace vantorel
