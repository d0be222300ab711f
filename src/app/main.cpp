// Program entry.
#include <QApplication>

#include <cstdio>

#include "app/display_check.h"
#include "mining/Unit2.h"

int main(int argc, char** argv) {
  if (const std::string message = vantorel::missing_display_message(); !message.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantorel 1.0"));
  // The login window, which comes first, is not built yet; the main window opens directly.
  vantorel::TForm2 form2;
  form2.show();
  return app.exec();
}
