// While the program waits for a call (on the GUI thread or off it): the wait cursor over the
// whole application and the control that started the call greyed, both shown before the call
// starts and undone when the object goes, also by an exception.
#pragma once

class QWidget;

namespace vantorel {

class BusyCursor {
 public:
  explicit BusyCursor(QWidget* control = nullptr);
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  QWidget* control_;
  bool was_enabled_ = false;
};

}  // namespace vantorel
