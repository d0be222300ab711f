#include "mining/keyword_list_view.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace vantorel {
namespace {

// One text pass per cell: the style's item drawing measures and lays out each text two or
// three times, which is most of what a repaint of the list costs.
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
    const bool may_overflow =
        static_cast<qint64>(text.size()) * option.fontMetrics.maxWidth() > box.width();
    const QString shown =
        may_overflow ? option.fontMetrics.elidedText(text, Qt::ElideRight, box.width()) : text;
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
};

}  // namespace

KeywordListView::KeywordListView(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new CellDelegate(this));
}

}  // namespace vantorel
