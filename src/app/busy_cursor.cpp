#include "app/busy_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

namespace vantorel {

BusyCursor::BusyCursor(QWidget* control) : control_(control) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (control_) {
    was_enabled_ = control_->isEnabled();
    control_->setEnabled(false);
    // Painted now: the event loop does not run again until the call is over.
    control_->repaint();
  }
}

BusyCursor::~BusyCursor() {
  if (control_) control_->setEnabled(was_enabled_);
  QApplication::restoreOverrideCursor();
}

}  // namespace vantorel
