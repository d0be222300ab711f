#include "app/window_layout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <climits>
#include <vector>

namespace vantorel {
namespace {

// A control in a row being fitted: where it goes and the least width it may have.
struct Slot {
  QWidget* widget;
  int x;
  int width;
  int need;     // the caption's width, or the placed width of a control without a caption
  bool yields;  // may give up width beyond `need`: the control draws nothing there
};

}  // namespace

int caption_width(QWidget& control) {
  control.ensurePolished();
  if (auto* button = qobject_cast<QPushButton*>(&control)) {
    if (button->text().isEmpty()) return 0;
    QStyleOptionButton option;
    option.initFrom(button);
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    // The option carries no text, so that a style's least width for buttons with text (80
    // pixels in Fusion) does not count as a need of the caption.
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&control))
    return button->text().isEmpty() ? 0 : button->sizeHint().width();
  if (auto* label = qobject_cast<QLabel*>(&control))
    return label->text().isEmpty() ? 0 : label->sizeHint().width();
  return 0;
}

void fit_row(const std::vector<QWidget*>& row) {
  std::vector<Slot> placed;
  for (QWidget* w : row) {
    const int caption = caption_width(*w);
    const bool captioned = caption > 0;
    const bool yields = captioned && (qobject_cast<QCheckBox*>(w) ||
                                      qobject_cast<QRadioButton*>(w) || qobject_cast<QLabel*>(w));
    placed.push_back({w, w->x(), w->width(), captioned ? caption : w->width(), yields});
  }
  if (placed.empty()) return;

  // Left to right: grow what is too narrow, give up unneeded width in front of the next
  // control's place, and push a control right when the one before reaches into it.
  int end = INT_MIN;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    Slot& s = placed[i];
    s.x = std::max(s.x, end);
    s.width = std::max(s.width, s.need);
    if (s.yields && i + 1 < placed.size()) {
      s.width = std::max(s.need, std::min(s.width, placed[i + 1].x - s.x));
    }
    end = s.x + s.width;
  }

  // Right to left: keep the row inside its parent, giving up unneeded width before moving.
  const QWidget* parent = placed.front().widget->parentWidget();
  int bound = parent ? parent->contentsRect().right() + 1 : INT_MAX;
  for (std::size_t i = placed.size(); i-- > 0;) {
    Slot& s = placed[i];
    if (s.yields) s.width = std::max(s.need, std::min(s.width, bound - s.x));
    if (s.x + s.width > bound) s.x = bound - s.width;
    bound = s.x;
  }

  for (const Slot& s : placed)
    s.widget->setGeometry(s.x, s.widget->y(), s.width, s.widget->height());
}

}  // namespace vantorel
