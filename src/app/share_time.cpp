#include "app/share_time.h"

#include "app/qt_text.h"

namespace vantorel {
namespace {

// The time format with its time-zone fields ("t" outside quotes) taken out, with the
// brackets that held them and the blanks they leave.
QString without_zone(const QString& format) {
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  out.remove(QStringLiteral("[]"));
  out.remove(QStringLiteral("()"));
  return out.simplified();
}

}  // namespace

std::string share_time_text(const QDateTime& when, const QLocale& locale) {
  QString text = locale.toString(when.date(), QLocale::ShortFormat);
  const QTime time = when.time();
  if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
    text += QLatin1Char(' ') + locale.toString(time, without_zone(locale.timeFormat()));
  }
  return to_gbk(text);
}

}  // namespace vantorel
