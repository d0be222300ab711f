// The login window's link label: underlined, a hand cursor, blue while the pointer is over it
// (the skin colours it through the "hovered" property); a left click runs its action.
#pragma once

#include <QLabel>

#include <functional>

namespace vantorel {

class SkinLinkLabel : public QLabel {
  Q_OBJECT
 public:
  SkinLinkLabel(const QString& text, QWidget* parent, std::function<void()> on_click);

  bool hovered() const { return property("hovered").toBool(); }

 protected:
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void set_hovered(bool hovered);

  std::function<void()> on_click_;
};

}  // namespace vantorel
