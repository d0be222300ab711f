/*
 * Supplies the GBK texts an export needs: column captions, the header line and the names of row
 * sources. The literals are converted once, on first use, and kept in function statics, so the
 * references and views handed out stay valid. Source names are written and recognised through the
 * same table, which keeps both directions in step.
 */
#include "export/core/export_rows.h"

#include <array>
#include <cstddef>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Indexed by ExportColumn's value, so the order must match the enumeration: count is 2 and finds
// "百度收录量".
constexpr std::array<std::string_view, 6> kCaptions = {"序号", "关键词",     "百度收录量",
                                                       "来源", "上级关键词", "层级"};

const std::string& source_gbk(RowSource source) {
  static const std::array<std::string, 3> texts = {gbk("相关搜索"), gbk("下拉词"), gbk("后缀扩展")};
  static const std::string none;
  switch (source) {
    case RowSource::related:
      return texts[0];
    case RowSource::suggestion:
      return texts[1];
    case RowSource::expansion:
      return texts[2];
    case RowSource::unknown:
    case RowSource::other:
      break;
  }
  return none;
}

class TableOrigins final : public OriginTexts {
 public:
  OriginCells at(const KeywordTable& table, std::int32_t i) const override {
    const RowOrigin origin = table.origin(i);
    return {source_text(origin.source), table.parent_keyword(i), origin.depth};
  }
};

}  // namespace

const std::string& export_column_caption(ExportColumn column) {
  static const auto captions = [] {
    std::array<std::string, kCaptions.size()> texts;
    for (std::size_t c = 0; c < texts.size(); ++c) texts[c] = gbk(kCaptions[c]);
    return texts;
  }();
  return captions[static_cast<std::size_t>(column)];
}

// Captions are joined without any quoting; an empty list gives an empty line.
std::string export_header_line(std::span<const ExportColumn> columns) {
  std::string line;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) line.push_back(',');
    line.append(export_column_caption(columns[c]));
  }
  return line;
}

std::string_view source_text(RowSource source) { return source_gbk(source); }

// RowSource::other is written as empty text, so it reads back as unknown.
RowSource source_named(std::string_view gbk_text) {
  for (const RowSource source : {RowSource::related, RowSource::suggestion, RowSource::expansion}) {
    if (gbk_text == source_gbk(source)) return source;
  }
  return RowSource::unknown;
}

const OriginTexts& table_origins() {
  static const TableOrigins origins;
  return origins;
}

}  // namespace vantorel
