/*
 * Wraps Qt's event delivery so that an exception from a handler ends in an error report instead of
 * unwinding through the event loop.
 */
#include "app/application.h"

#include <exception>

#include "app/desktop_seam.h"
#include "app/qt_text.h"

namespace vantorel {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    report_error(from_error_text(e.what()));
  } catch (...) {
    report_error(QStringLiteral("Unknown error"));
  }
  // After an exception the event is reported as not handled.
  return false;
}

}  // namespace vantorel
