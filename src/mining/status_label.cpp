#include "mining/status_label.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace vantorel {

void StatusLabel::paintEvent(QPaintEvent* event) {
  const Qt::Alignment align = alignment();
  // Plain text on one line from the left, over a background of one colour: the rest is the
  // label's own.
  const bool plain = textFormat() == Qt::PlainText && !wordWrap() && pixmap().isNull() &&
                     layoutDirection() == Qt::LeftToRight && margin() == 0 && indent() >= 0 &&
                     (align & Qt::AlignHorizontal_Mask) == Qt::AlignLeft &&
                     (align & Qt::AlignVertical_Mask) == Qt::AlignVCenter && autoFillBackground() &&
                     palette().brush(backgroundRole()).style() == Qt::SolidPattern &&
                     !text().isEmpty();
  if (!plain) {
    QLabel::paintEvent(event);
    return;
  }
  // A line's height is that of every font it draws with: only a text of the label's own font
  // stands where the font's metrics put it.
  if (font() != own_font_.first) own_font_ = {font(), QRawFont::fromFont(font())};
  const QRawFont& own = own_font_.second;
  const QString shown = text();
  if (!std::all_of(shown.begin(), shown.end(), [&](QChar c) { return own.supportsCharacter(c); })) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  if (!contentsRect().contains(event->rect())) drawFrame(&painter);
  // Where the label puts its line: past the indent, centred as a line of the font.
  const QRect box = contentsRect().adjusted(indent(), 0, 0, 0);
  const QFontMetrics metrics(font());
  const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
  painter.setPen(palette().color(foregroundRole()));
  if (!text_painter_.copy(painter, box, baseline, shown, palette().color(backgroundRole()))) {
    // Drawn as text: as the label draws it, clipped to its box.
    painter.end();
    QLabel::paintEvent(event);
  }
}

}  // namespace vantorel
