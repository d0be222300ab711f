#include "app/application.h"

#include <exception>
#include <string_view>

#include "app/desktop_seam.h"
#include "app/qt_text.h"
#include "text/gbk_codec.h"

namespace vantorel {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    report_error(error_display_text(e.what()));
  } catch (...) {
    report_error(QStringLiteral("Unknown error"));
  }
  return false;
}

QString error_display_text(const char* what) {
  const std::string_view text = what ? what : "";
  if (is_valid_utf8(text))
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return from_gbk(text);
}

}  // namespace vantorel
