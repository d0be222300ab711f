// The application object. Any exception that escapes an event handler is caught here and shown
// in the application's error report; the program then goes on with its next event.
#pragma once

#include <QApplication>

namespace vantorel {

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

// An error text for display: UTF-8 when it is well-formed UTF-8 (system messages, file names),
// otherwise GBK (texts of the core).
QString error_display_text(const char* what);

}  // namespace vantorel
