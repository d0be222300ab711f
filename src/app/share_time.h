// The date and time that end the forum share's subject, in the regional formats.
#pragma once

#include <QDateTime>
#include <QLocale>

#include <string>

namespace vantorel {

// The locale's short date, one blank and its long time without the time zone (hours, minutes
// and seconds in the locale's order), as GBK: "2024/3/5 14:07:09" in China. The blank and the
// time are left out during the first second after midnight (hours, minutes and seconds all 0).
// The time is the clock time of `when`.
std::string share_time_text(const QDateTime& when, const QLocale& locale = QLocale::system());

}  // namespace vantorel
