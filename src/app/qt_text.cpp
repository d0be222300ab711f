/*
 * Converts between GBK bytes and QString, with UTF-8 as the step between in both directions.
 */
#include "app/qt_text.h"

#include "text/gbk_codec.h"

namespace vantorel {

QString from_gbk(std::string_view gbk_text) {
  const std::string utf8 = gbk_to_utf8(gbk_text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString from_error_text(std::string_view what) {
  // The bytes alone decide: GBK text that happens to be well-formed UTF-8 is read as UTF-8.
  if (is_valid_utf8(what))
    return QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size()));
  return from_gbk(what);
}

std::string to_gbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return utf8_to_gbk(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace vantorel
