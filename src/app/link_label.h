// A link label: underlined, a hand cursor, blue while the pointer is over it; a left click
// runs its action. A window's style sheet may colour it through its "hovered" property.
#pragma once

#include <QLabel>

#include <functional>

namespace vantorel {

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  LinkLabel(const QString& text, QWidget* parent, std::function<void()> on_click);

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
