/*
 * Makes a QLabel behave like a link. Enter and leave events both go through set_hovered, which
 * keeps the text colour and the "hovered" property in step.
 */
#include "app/link_label.h"

#include <QMouseEvent>
#include <QStyle>

#include <utility>

namespace vantorel {

LinkLabel::LinkLabel(const QString& text, QWidget* parent, std::function<void()> on_click)
    : QLabel(text, parent), on_click_(std::move(on_click)) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  setProperty("hovered", false);
}

void LinkLabel::enterEvent(QEnterEvent* e) {
  set_hovered(true);
  QLabel::enterEvent(e);
}

void LinkLabel::leaveEvent(QEvent* e) {
  set_hovered(false);
  QLabel::leaveEvent(e);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing the button outside the label runs nothing, so a press can be called off by dragging
  // away.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) on_click_();
  QLabel::mouseReleaseEvent(e);
}

void LinkLabel::set_hovered(bool hovered) {
  QPalette p = palette();
  // The normal colour is read from the parent at each leave, so the label must have a parent.
  p.setColor(QPalette::WindowText,
             hovered ? QColor(Qt::blue) : parentWidget()->palette().color(QPalette::WindowText));
  setPalette(p);
  setProperty("hovered", hovered);
  // The style sheet reads the property when the widget is polished.
  style()->unpolish(this);
  style()->polish(this);
  update();
}

}  // namespace vantorel
