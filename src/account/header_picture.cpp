#include "account/header_picture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <stdexcept>

namespace vantorel {

QPixmap load_jpeg(const std::string& path) {
  const QString name = QString::fromStdString(path);
  // No picture is no fault: the window is whole without it.
  if (!QFile::exists(name)) return QPixmap();
  // The format is fixed: a file of another kind under this name is an error, not a picture.
  QImageReader reader(name, "jpeg");
  reader.setDecideFormatFromContent(false);
  const QImage image = reader.read();
  if (image.isNull()) {
    throw std::runtime_error(
        QStringLiteral("无法读取图片 %1：%2").arg(name, reader.errorString()).toStdString());
  }
  return QPixmap::fromImage(image);
}

HeaderPicture::HeaderPicture(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
}

void HeaderPicture::setPixmap(const QPixmap& pixmap) {
  pixmap_ = pixmap;
  update();
}

void HeaderPicture::paintEvent(QPaintEvent*) {
  if (pixmap_.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, pixmap_);
}

}  // namespace vantorel
