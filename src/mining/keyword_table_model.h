// The keyword table as the list view sees it: every column of the column list
// (mining/core/table_columns.h; the view hides those not shown by default) over the core table,
// read in place (no copy of the rows). The core
// table changes first; this model then tells the view, so it keeps its own count of the rows the
// view knows about, which lags the core table until rows_appended() catches up.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>

#include "mining/core/keyword_table.h"
#include "mining/core/table_columns.h"

namespace vantorel {

class KeywordTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The columns' places, for the window's widths and the sort.
  enum Column {
    kSerial = 0,
    kKeyword = 1,
    kCount = 2,
    kSource = 3,
    kParent = 4,
    kDepth = 5,
    kColumnCount = static_cast<int>(vantorel::kColumnCount)
  };
  static_assert(kTableColumns[kSerial].shown == ColumnField::serial &&
                kTableColumns[kKeyword].shown == ColumnField::keyword &&
                kTableColumns[kCount].shown == ColumnField::count &&
                kTableColumns[kSource].shown == ColumnField::source &&
                kTableColumns[kParent].shown == ColumnField::parent &&
                kTableColumns[kDepth].shown == ColumnField::depth);

  explicit KeywordTableModel(const KeywordTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Publishes the rows appended to the core table since the last call, as one insertion.
  void rows_appended();
  // The result count of this row has changed; a row the view does not know yet is ignored.
  void count_changed(std::int32_t row);
  // Runs a change that empties or rebuilds the core table (Start) inside a model reset.
  void reset(const std::function<void()>& change);
  // Runs a change that takes one row the view knows out of the core table (Delete).
  void remove_row(std::int32_t row, const std::function<void()>& change);

 private:
  const KeywordTable& table_;
  std::int32_t published_ = 0;  // rows the view has been told about
};

}  // namespace vantorel
