// The login window's header picture: drawn as loaded, never greyed, linked to nothing.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <string>

namespace vantorel {

// Loads a JPEG file: an empty pixmap when there is no such file; throws std::runtime_error
// naming the file and the reason (UTF-8, in Chinese) when it is unreadable or not a JPEG image.
QPixmap load_jpeg(const std::string& path);

class HeaderPicture : public QWidget {
  Q_OBJECT
 public:
  explicit HeaderPicture(QWidget* parent = nullptr);

  void setPixmap(const QPixmap& pixmap);
  const QPixmap& pixmap() const { return pixmap_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap pixmap_;
};

}  // namespace vantorel
