// Program entry.
#include <QApplication>
#include <QLabel>

#include <cstdio>

#include "app/display_check.h"

int main(int argc, char** argv) {
  if (const std::string message = vantorel::missing_display_message(); !message.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantorel 1.0"));
  QLabel placeholder(QStringLiteral("Vantorel 1.0"));
  placeholder.show();
  return app.exec();
}
