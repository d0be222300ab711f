/*
 * Paints the icon with its measures as fractions of the side, and draws it afresh for each size in
 * the QIcon instead of scaling one picture.
 */
#include "app/app_icon.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace vantorel {

QImage application_icon_image(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, which would show outside the rounded corners.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient bg(0, 0, 0, s);
  bg.setColorAt(0, QColor(0x3f, 0x86, 0xd8));
  bg.setColorAt(1, QColor(0x1d, 0x4f, 0x93));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
  // Five bars, each shorter than the one before.
  const qreal heights[] = {0.62, 0.40, 0.27, 0.19, 0.14};
  const qreal bar = s * 0.11;
  const qreal base = s * 0.80;
  p.setBrush(Qt::white);
  for (int i = 0; i < 5; ++i) {
    const qreal h = s * heights[i];
    // Bars share a base line and rise from it, as y grows downwards: at size 100 the first spans y
    // 18 to 80 and x 17 to 28, and the second starts near x 33.
    p.drawRect(QRectF(s * 0.17 + i * bar * 1.45, base - h, bar, h));
  }
  return image;
}

QIcon application_icon() {
  QIcon icon;
  for (const int size : {16, 22, 32, 48, 64})
    icon.addPixmap(QPixmap::fromImage(application_icon_image(size)));
  return icon;
}

}  // namespace vantorel
