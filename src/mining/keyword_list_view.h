// The keyword list `lv1`: a view of rows of equal height under a header of columns, some of
// which the user shows or hides from the header's menu, with grid lines and whole-row
// selection. Qt's table view keeps an entry per row in its row
// header and walks all of them whenever the row count changes, and repaints the whole list
// then; with a million rows that was most of what a page cost the window. This view places a
// row by arithmetic (row × height), so appending rows costs what the new rows that show cost,
// and it draws each cell in one text pass.
#pragma once

#include <QAbstractItemView>

#include <utility>
#include <vector>

class QHeaderView;
class QMenu;

namespace vantorel {

class KeywordListView : public QAbstractItemView {
  Q_OBJECT
 public:
  explicit KeywordListView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  QHeaderView* horizontalHeader() const { return header_; }
  int columnWidth(int column) const;
  int rowHeight() const { return row_height_; }
  void setRowHeight(int height);
  bool showGrid() const { return show_grid_; }
  void setShowGrid(bool show);
  // The row at this height of the viewport, or -1.
  int rowAt(int y) const;
  void selectRow(int row);
  // Columns the user may show or hide by a right click on the header, each with the width it
  // takes when shown; hidden until then.
  void set_optional_columns(const std::vector<std::pair<int, int>>& columns_and_widths);
  bool is_column_shown(int column) const;
  void show_column(int column, bool shown);
  // The columns shown, in their order on the screen: what "the columns shown" means to an
  // export.
  std::vector<int> shown_columns() const;
  QMenu* column_menu() const { return column_menu_; }

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void paintEvent(QPaintEvent* event) override;
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int row_count() const;
  int first_row() const;
  // Rows that fit the viewport whole (at least 1).
  int rows_in_view() const;
  QRect row_rect(int row) const;

  QHeaderView* header_;
  QMenu* column_menu_ = nullptr;
  QMetaObject::Connection captions_changed_;
  QMetaObject::Connection rows_removed_;
  int header_height_ = -1;  // -1: to be measured
  int row_height_ = 18;
  bool show_grid_ = true;
};

}  // namespace vantorel
