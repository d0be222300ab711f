// The date and time that end the forum share's subject, in the regional formats.
#pragma once

#include <QDateTime>
#include <QLocale>

#include <string>

namespace vantorel {

// The locale's short date, one blank and its long time, as GBK; the blank and the time are
// left out during the first second after midnight (hours, minutes and seconds all 0). A time
// zone in the long time format is the zone of `when`.
std::string share_time_text(const QDateTime& when, const QLocale& locale = QLocale::system());

}  // namespace vantorel
