#include "mining/keyword_table_model.h"

#include "app/qt_text.h"

namespace vantorel {

KeywordTableModel::KeywordTableModel(const KeywordTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), published_(table.row_count()) {}

int KeywordTableModel::rowCount(const QModelIndex& parent) const {
  // The rows have no children, so a valid parent gets 0, as Qt expects of a table model.
  return parent.isValid() ? 0 : published_;
}

int KeywordTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant KeywordTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const int row = index.row();
  // The view may ask between a change of the core table and its notice.
  if (row >= published_ || row >= table_.row_count()) return {};
  if (index.column() < 0 || index.column() >= kColumnCount) return {};
  const ColumnField field = kTableColumns[static_cast<std::size_t>(index.column())].shown;
  // The parent's text is made for the row; the other fields are read in place.
  if (field == ColumnField::parent) return from_gbk(field_text(field, table_, row));
  const FieldValue value = field_value(field, table_, row, table_.cells(row));
  return value.is_number ? QString::number(value.number) : from_gbk(value.text);
}

QVariant KeywordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  if (section < 0 || section >= kColumnCount) return {};
  return from_gbk(column_header(kTableColumns[static_cast<std::size_t>(section)]));
}

Qt::ItemFlags KeywordTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void KeywordTableModel::rows_appended() {
  const std::int32_t rows = table_.row_count();
  if (rows > published_) {
    // Both ends are inclusive: with 3 rows published and 5 in the table, rows 3 to 4 are
    // announced.
    beginInsertRows(QModelIndex(), published_, rows - 1);
    published_ = rows;
    endInsertRows();
  } else if (rows < published_) {
    // Rows went away without a reset around the change: start the view afresh.
    beginResetModel();
    published_ = rows;
    endResetModel();
  }
}

void KeywordTableModel::count_changed(std::int32_t row) {
  if (row < 0 || row >= published_) return;
  const QModelIndex cell = index(row, kCount);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void KeywordTableModel::reset(const std::function<void()>& change) {
  beginResetModel();
  // The view must hear the end of the reset even when the change fails.
  struct EndReset {
    KeywordTableModel& model;
    ~EndReset() {
      // Read after change() has run and before endResetModel(), since a view asks for the row
      // count again on that signal.
      model.published_ = model.table_.row_count();
      model.endResetModel();
    }
  } end{*this};
  change();
}

void KeywordTableModel::remove_row(std::int32_t row, const std::function<void()>& change) {
  beginRemoveRows(QModelIndex(), row, row);
  change();
  // Lowered by one, not read from the table, so that rows appended but not yet announced are left
  // to rows_appended(): with 5 published and 7 in the table, 4 of the remaining 6 stay published.
  --published_;
  endRemoveRows();
}

}  // namespace vantorel
