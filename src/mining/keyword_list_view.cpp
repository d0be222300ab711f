#include "mining/keyword_list_view.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

#include "mining/cell_text_painter.h"

namespace vantorel {
namespace {

// One text pass per cell: the style's item drawing measures and lays out each text two or
// three times; the text is copied from pictures of its characters where it can be.
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    constexpr int kMargin = 3;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
        : option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                      : QPalette::Inactive;
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const QRect box = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    // Only a text that may not fit is measured for an ellipsis.
    const bool may_overflow = static_cast<qint64>(text.size()) * widest(text, option) > box.width();
    const QString shown =
        may_overflow ? option.fontMetrics.elidedText(text, Qt::ElideRight, box.width()) : text;
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    // On the baseline, centred as a line of the font: no layout of a rectangle's text.
    const QFontMetrics& metrics = option.fontMetrics;
    const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    // Over the highlight just filled, or the list's own background.
    const QBrush& under =
        option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base);
    if (under.style() == Qt::SolidPattern &&
        !option.features.testFlag(QStyleOptionViewItem::Alternate)) {
      text_painter_.draw(*painter, box, baseline, shown, under.color());
    } else {
      painter->drawText(QPoint(box.left(), baseline), shown);
    }
  }

 private:
  // The widest a character of the text can be: for digits alone (serials, counts) the widest
  // digit, else the font's widest character.
  int widest(const QString& text, const QStyleOptionViewItem& option) const {
    const bool digits =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits) return option.fontMetrics.maxWidth();
    if (option.font != digit_font_ || digit_width_ == 0) {
      digit_font_ = option.font;
      digit_width_ = 0;
      for (char16_t d = u'0'; d <= u'9'; ++d)
        digit_width_ = std::max(digit_width_, option.fontMetrics.horizontalAdvance(QChar(d)));
    }
    return digit_width_;
  }

  mutable QFont digit_font_;
  mutable int digit_width_ = 0;
  mutable CellTextPainter text_painter_;
};

// A scroll bar that repaints only when what it draws changes: a list growing by ten rows in a
// million moves its handle by less than a pixel, and its range changes with every showing.
class SteadyScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  // A showing changes the range and then the value (the list scrolls to its new end): the bar
  // looks at itself once both are done, when its window is about to repaint what the showing
  // changed (so that it repaints with them), or after the events that came with them when
  // nothing else repaints.
  void sliderChange(SliderChange) override {
    if (check_due_) return;
    check_due_ = true;
    if (QWidget* top = window(); top != watched_) {
      if (watched_) watched_->removeEventFilter(this);
      watched_ = top;
      top->installEventFilter(this);
    }
    QMetaObject::invokeMethod(
        this, [this] { check(); }, Qt::QueuedConnection);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == watched_ && event->type() == QEvent::UpdateRequest) check();
    return QScrollBar::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent* event) override {
    shown_ = look();
    QScrollBar::paintEvent(event);
  }

 private:
  struct Look {
    QRect handle;
    bool at_minimum = false;
    bool at_maximum = false;
    bool operator==(const Look&) const = default;
  };
  Look look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
  }
  void check() {
    if (!std::exchange(check_due_, false)) return;
    if (!(look() == shown_)) update();
  }

  Look shown_;
  bool check_due_ = false;
  QPointer<QWidget> watched_;  // the window whose repaints the bar joins
};

}  // namespace

KeywordListView::KeywordListView(QWidget* parent)
    : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
  setItemDelegate(new CellDelegate(this));
  setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
  header_->setObjectName(QStringLiteral("lv1_header"));
  header_->installEventFilter(this);
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    updateGeometries();
    viewport()->update();
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, header_, &QHeaderView::setOffset);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerItem);
}

void KeywordListView::setModel(QAbstractItemModel* model) {
  // The header first: laying the list out sizes the header by its sections.
  header_->setModel(model);
  header_height_ = -1;
  QAbstractItemView::setModel(model);
  // The header shares the list's selection, as the table view's does.
  header_->setSelectionModel(selectionModel());
  disconnect(captions_changed_);
  disconnect(rows_removed_);
  if (model) {
    captions_changed_ = connect(model, &QAbstractItemModel::headerDataChanged, this,
                                [this] { header_height_ = -1; });
    // Rows below a removed one move up: the scroll range and the whole list are made again.
    rows_removed_ = connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
      updateGeometries();
      viewport()->update();
    });
  }
  updateGeometries();
}

int KeywordListView::columnWidth(int column) const { return header_->sectionSize(column); }

void KeywordListView::setRowHeight(int height) {
  row_height_ = std::max(1, height);
  updateGeometries();
  viewport()->update();
}

void KeywordListView::setShowGrid(bool show) {
  if (show == show_grid_) return;
  show_grid_ = show;
  viewport()->update();
}

int KeywordListView::row_count() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int KeywordListView::first_row() const { return verticalScrollBar()->value(); }

int KeywordListView::rows_in_view() const {
  return std::max(1, viewport()->height() / row_height_);
}

QRect KeywordListView::row_rect(int row) const {
  return {0, (row - first_row()) * row_height_, viewport()->width(), row_height_};
}

int KeywordListView::rowAt(int y) const {
  if (y < 0) return -1;
  const int row = first_row() + y / row_height_;
  return row < row_count() ? row : -1;
}

void KeywordListView::selectRow(int row) {
  if (!model() || row < 0 || row >= row_count()) return;
  const QModelIndex at = model()->index(row, 0, rootIndex());
  selectionModel()->setCurrentIndex(
      at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(at);
}

QRect KeywordListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return {};
  return {header_->sectionViewportPosition(index.column()),
          (index.row() - first_row()) * row_height_, header_->sectionSize(index.column()),
          row_height_};
}

void KeywordListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int row = index.row();
  const int first = first_row();
  const int fit = rows_in_view();
  QScrollBar* bar = verticalScrollBar();
  switch (hint) {
    case PositionAtTop:
      bar->setValue(row);
      break;
    case PositionAtBottom:
      bar->setValue(row - fit + 1);
      break;
    case PositionAtCenter:
      bar->setValue(row - fit / 2);
      break;
    case EnsureVisible:
      if (row < first) {
        bar->setValue(row);
      } else if (row >= first + fit) {
        bar->setValue(row - fit + 1);
      }
      break;
  }
  // The column too, as far as the width allows.
  const int left = header_->sectionPosition(index.column());
  const int right = left + header_->sectionSize(index.column());
  QScrollBar* across = horizontalScrollBar();
  if (left < across->value()) {
    across->setValue(left);
  } else if (right > across->value() + viewport()->width()) {
    across->setValue(std::min(left, right - viewport()->width()));
  }
}

QModelIndex KeywordListView::indexAt(const QPoint& point) const {
  const int row = rowAt(point.y());
  const int column = header_->logicalIndexAt(point.x());
  if (row < 0 || column < 0) return {};
  return model()->index(row, column, rootIndex());
}

QModelIndex KeywordListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int rows = row_count();
  if (rows == 0) return {};
  const QModelIndex current = currentIndex();
  int row = current.isValid() ? current.row() : -1;
  const int column = current.isValid() ? current.column() : 0;
  switch (action) {
    case MoveUp:
    case MovePrevious:
      row = row < 0 ? 0 : row - 1;
      break;
    case MoveDown:
    case MoveNext:
      row = row + 1;
      break;
    case MovePageUp:
      row = row - rows_in_view();
      break;
    case MovePageDown:
      row = std::max(row, 0) + rows_in_view();
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = rows - 1;
      break;
    case MoveLeft:
    case MoveRight:
      row = std::max(row, 0);
      break;
  }
  row = std::clamp(row, 0, rows - 1);
  return model()->index(row, column, rootIndex());
}

int KeywordListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

int KeywordListView::verticalOffset() const { return first_row() * row_height_; }

bool KeywordListView::isIndexHidden(const QModelIndex& index) const {
  return header_->isSectionHidden(index.column());
}

void KeywordListView::set_optional_columns(
    const std::vector<std::pair<int, int>>& columns_and_widths) {
  if (!column_menu_) {
    column_menu_ = new QMenu(this);
    column_menu_->setObjectName(QStringLiteral("lv1_header_menu"));
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
      column_menu_->popup(header_->viewport()->mapToGlobal(at));
    });
  }
  column_menu_->clear();
  for (const auto& [column, width] : columns_and_widths) {
    header_->resizeSection(column, width);
    header_->hideSection(column);
    QAction* item = column_menu_->addAction(
        model() ? model()->headerData(column, Qt::Horizontal).toString() : QString());
    item->setObjectName(QStringLiteral("lv1_column%1").arg(column));
    item->setCheckable(true);
    connect(item, &QAction::toggled, this, [this, column](bool on) { show_column(column, on); });
  }
}

bool KeywordListView::is_column_shown(int column) const {
  return column >= 0 && column < header_->count() && !header_->isSectionHidden(column);
}

void KeywordListView::show_column(int column, bool shown) {
  if (column < 0 || column >= header_->count() || is_column_shown(column) == shown) return;
  header_->setSectionHidden(column, !shown);
  if (column_menu_) {
    for (QAction* item : column_menu_->actions()) {
      if (item->objectName() == QStringLiteral("lv1_column%1").arg(column)) {
        const QSignalBlocker quiet(item);
        item->setChecked(shown);
      }
    }
  }
  updateGeometries();
  viewport()->update();
}

std::vector<int> KeywordListView::shown_columns() const {
  std::vector<int> columns;
  for (int visual = 0; visual < header_->count(); ++visual) {
    const int column = header_->logicalIndex(visual);
    if (!header_->isSectionHidden(column)) columns.push_back(column);
  }
  return columns;
}

void KeywordListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int rows = row_count();
  const int columns = model() ? model()->columnCount(rootIndex()) : 0;
  if (rows == 0 || columns == 0) return;
  const QRect r = rect.normalized();
  const int top = std::clamp(first_row() + std::max(r.top(), 0) / row_height_, 0, rows - 1);
  const int bottom = std::clamp(first_row() + std::max(r.bottom(), 0) / row_height_, 0, rows - 1);
  selectionModel()->select(QItemSelection(model()->index(top, 0, rootIndex()),
                                          model()->index(bottom, columns - 1, rootIndex())),
                           command);
}

QRegion KeywordListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex()) continue;
    const int top = (range.top() - first_row()) * row_height_;
    const int height = (range.bottom() - range.top() + 1) * row_height_;
    region += QRect(0, top, viewport()->width(), height) & viewport()->rect();
  }
  return region;
}

void KeywordListView::paintEvent(QPaintEvent* event) {
  if (!model()) return;
  QPainter painter(viewport());
  const QRect area = event->rect();
  const int rows = row_count();
  const int columns = model()->columnCount(rootIndex());
  const int first = first_row();
  const int from = first + std::max(area.top(), 0) / row_height_;
  const int to = std::min(rows - 1, first + area.bottom() / row_height_);
  if (from > to || columns == 0) return;

  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const int grid = show_grid_ ? 1 : 0;
  const QModelIndex current = currentIndex();
  const bool focused = hasFocus();
  QItemSelectionModel* selection = selectionModel();
  for (int row = from; row <= to; ++row) {
    const int y = (row - first) * row_height_;
    const bool row_selected = selection->isRowSelected(row, rootIndex());
    for (int column = 0; column < columns; ++column) {
      if (header_->isSectionHidden(column)) continue;
      const QRect cell(header_->sectionViewportPosition(column), y,
                       header_->sectionSize(column) - grid, row_height_ - grid);
      if (!cell.intersects(area)) continue;
      const QModelIndex index = model()->index(row, column, rootIndex());
      option.rect = cell;
      option.index = index;
      option.state.setFlag(QStyle::State_Selected, row_selected || selection->isSelected(index));
      option.state.setFlag(QStyle::State_HasFocus, focused && index == current);
      itemDelegateForIndex(index)->paint(&painter, option, index);
    }
  }
  if (!show_grid_) return;
  // Grid lines under and right of each cell, as far as the rows and columns reach.
  const QColor color =
      static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
  // One-pixel lines as filled rectangles: the cheapest thing the painter draws.
  const int bottom = (to - first + 1) * row_height_;
  // The right end of the last column shown, whichever that is.
  const int right = header_->length() - header_->offset();
  for (int row = from; row <= to; ++row) {
    painter.fillRect(QRect(0, (row - first + 1) * row_height_ - 1, right, 1), color);
  }
  const int top = (from - first) * row_height_;
  for (int column = 0; column < columns; ++column) {
    if (header_->isSectionHidden(column)) continue;
    const int x = header_->sectionViewportPosition(column) + header_->sectionSize(column) - 1;
    painter.fillRect(QRect(x, top, 1, bottom - top), color);
  }
}

void KeywordListView::updateGeometries() {
  // A header without sections yet (while the model is being set) has no height: it is placed
  // once it has one.
  // The header measures its captions for its height: asked once, until they or the fonts change.
  if (header_height_ < 0 && !header_->isHidden()) {
    header_height_ = std::max(header_->minimumHeight(), header_->sizeHint().height());
  }
  const int height = header_->isHidden() ? 0 : std::max(header_height_, 0);
  if (header_->isHidden() || height > 0) {
    // Setting the margins lays the scroll area out again, even when they stay the same.
    if (viewportMargins() != QMargins(0, height, 0, 0)) setViewportMargins(0, height, 0, 0);
    const QRect placed = viewport()->geometry();
    header_->setGeometry(placed.left(), placed.top() - height, placed.width(), height);
  }
  const QRect area = viewport()->geometry();

  const int fit = rows_in_view();
  QScrollBar* down = verticalScrollBar();
  down->setRange(0, std::max(0, row_count() - fit));
  down->setPageStep(fit);
  down->setSingleStep(1);
  QScrollBar* across = horizontalScrollBar();
  across->setRange(0, std::max(0, header_->length() - area.width()));
  across->setPageStep(area.width());
  across->setSingleStep(20);
  header_->setOffset(across->value());
  QAbstractItemView::updateGeometries();
}

void KeywordListView::scrollContentsBy(int dx, int dy) {
  if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
  viewport()->scroll(isRightToLeft() ? -dx : dx, dy * row_height_);
}

void KeywordListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  if (parent != rootIndex()) return;
  updateGeometries();
  // Rows before `start` stand where they stood: only the new ones that show are painted.
  const int top = (start - first_row()) * row_height_;
  if (top < viewport()->height()) {
    viewport()->update(
        QRect(0, std::max(top, 0), viewport()->width(), viewport()->height() - std::max(top, 0)));
  }
}

bool KeywordListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == header_) {
    switch (event->type()) {
      case QEvent::FontChange:
      case QEvent::StyleChange:
        header_height_ = -1;
        updateGeometries();
        break;
      case QEvent::ShowToParent:
      case QEvent::HideToParent:
        updateGeometries();
        break;
      default:
        break;
    }
  }
  return QAbstractItemView::eventFilter(watched, event);
}

}  // namespace vantorel
