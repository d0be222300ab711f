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

}  // namespace vantorel
