/*
 * A text label that acts as a link: a left-button release calls the given callback, and hovering
 * flips a property the style sheet can select on.
 */
#include "account/link_label.h"

#include <QMouseEvent>
#include <QStyle>

#include <utility>

namespace vantorel {

SkinLinkLabel::SkinLinkLabel(const QString& text, QWidget* parent, std::function<void()> on_click)
    : QLabel(text, parent), on_click_(std::move(on_click)) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  setProperty("hovered", false);
}

void SkinLinkLabel::enterEvent(QEnterEvent* e) {
  set_hovered(true);
  QLabel::enterEvent(e);
}

void SkinLinkLabel::leaveEvent(QEvent* e) {
  set_hovered(false);
  QLabel::leaveEvent(e);
}

void SkinLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
  // Both the rectangle and the position are in the label's own coordinates. Dragging off the label
  // before releasing cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) on_click_();
  QLabel::mouseReleaseEvent(e);
}

void SkinLinkLabel::set_hovered(bool hovered) {
  setProperty("hovered", hovered);
  // The style sheet reads the property when the widget is polished.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

}  // namespace vantorel
