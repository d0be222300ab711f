#include "mining/steady_progress_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace vantorel {

SteadyProgressBar::Look SteadyProgressBar::look() const {
  const qint64 span = qint64(maximum()) - minimum();
  const qint64 filled = span <= 0 ? -1 : (qint64(value()) - minimum()) * width() / span;
  return {size(),
          filled,
          value() <= minimum(),
          value() >= maximum(),
          isEnabled(),
          isActiveWindow(),
          static_cast<qint64>(palette().cacheKey()),
          isTextVisible() ? text() : QString()};
}

void SteadyProgressBar::show_progress(int minimum, int maximum, int value) {
  const bool held = testAttribute(Qt::WA_UpdatesDisabled);
  setAttribute(Qt::WA_UpdatesDisabled, true);
  setRange(minimum, maximum);
  setValue(value);
  setAttribute(Qt::WA_UpdatesDisabled, held);
  if (drawn_.isNull() || !(look() == drawn_look_)) update();
}

void SteadyProgressBar::paintEvent(QPaintEvent* event) {
  const Look now = look();
  if (!drawn_.isNull() && now == drawn_look_) {
    QPainter(this).drawPixmap(0, 0, drawn_);
    return;
  }
  // Drawn as a progress bar draws itself, and kept: over the background the bar stands on, as
  // a drawing over nothing would blend its rounded edges differently.
  QProgressBar::paintEvent(event);
  const qreal ratio = devicePixelRatioF();
  QPixmap drawing(size() * ratio);
  drawing.setDevicePixelRatio(ratio);
  drawing.fill(palette().color(QPalette::Window));
  QPainter painter(&drawing);
  QStyleOptionProgressBar option;
  initStyleOption(&option);
  style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
  drawn_ = drawing;
  drawn_look_ = now;
}

}  // namespace vantorel
