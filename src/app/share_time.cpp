#include "app/share_time.h"

#include "app/qt_text.h"

namespace vantorel {

std::string share_time_text(const QDateTime& when, const QLocale& locale) {
  QString text = locale.toString(when.date(), QLocale::ShortFormat);
  const QTime time = when.time();
  if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
    // Formatted from the date-time, not the bare time, so that a zone in the format is right.
    text += QLatin1Char(' ') + locale.toString(when, locale.timeFormat(QLocale::LongFormat));
  }
  return to_gbk(text);
}

}  // namespace vantorel
