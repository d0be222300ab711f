#include "account/header_picture.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <stdexcept>

namespace vantorel {

QPixmap load_jpeg(const std::string& path) {
  const QString name = QString::fromStdString(path);
  if (!QFile::exists(name)) {
    throw std::runtime_error("Cannot open file \"" + path + "\". No such file or directory");
  }
  // The format is fixed: a file of another kind under this name is an error, not a picture.
  QImageReader reader(name, "jpeg");
  reader.setDecideFormatFromContent(false);
  const QImage image = reader.read();
  if (image.isNull()) {
    throw std::runtime_error("Cannot load picture \"" + path + "\". " +
                             reader.errorString().toStdString());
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
