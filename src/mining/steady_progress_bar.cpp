#include "mining/steady_progress_bar.h"

#include <QPainter>

namespace vantorel {

SteadyProgressBar::Look SteadyProgressBar::look() const {
  const qint64 span = qint64(maximum()) - minimum();
  const qint64 filled = span <= 0 ? -1 : (qint64(value()) - minimum()) * width() / span;
  return {size(),
          filled,
          value() <= minimum(),
          value() >= maximum(),
          isEnabled(),
          static_cast<qint64>(palette().cacheKey())};
}

void SteadyProgressBar::paintEvent(QPaintEvent* event) {
  if (drawing_) {
    QProgressBar::paintEvent(event);
    return;
  }
  const Look now = look();
  if (drawn_.isNull() || !(now == drawn_look_)) {
    const qreal ratio = devicePixelRatioF();
    QPixmap drawing(size() * ratio);
    drawing.setDevicePixelRatio(ratio);
    drawing.fill(Qt::transparent);
    drawing_ = true;
    render(&drawing, QPoint(), QRegion(), RenderFlags());
    drawing_ = false;
    drawn_ = drawing;
    drawn_look_ = now;
  }
  QPainter(this).drawPixmap(0, 0, drawn_);
}

}  // namespace vantorel
