// Tables merged into one: every keyword once (compared as the seen set compares them, ASCII and
// full-width capitals lowered), in the order it first appears across the tables in the order
// given, with the largest count any of them has for it ("0" being unknown) and the origin of
// its first appearance. Rows are numbered from 1 when written.
#pragma once

#include <span>
#include <vector>

#include "export/core/export_rows.h"
#include "export/core/table_file.h"
#include "mining/core/keyword_table.h"

namespace vantorel {

class MergedTable final : public OriginTexts {
 public:
  const KeywordTable& table() const { return table_; }
  // Whether any of the tables held an origin column.
  bool has_origin() const { return has_origin_; }
  // The rows to write, with their origins.
  ExportRows rows(std::span<const ExportColumn> columns) const { return {table_, *this, columns}; }
  OriginCells at(const KeywordTable& table, std::int32_t i) const override;

 private:
  friend MergedTable merge_tables(std::span<const TableFile> tables);
  struct Origin {
    RowSource source;
    std::string parent;
    std::int32_t depth;
  };
  KeywordTable table_;
  std::vector<Origin> origins_;  // by row
  bool has_origin_ = false;
};

MergedTable merge_tables(std::span<const TableFile> tables);

// Whether count `a` is larger than `b`: whole numbers by their value, above any other text,
// which is above "0" and nothing.
bool larger_count(std::string_view a, std::string_view b);

}  // namespace vantorel
