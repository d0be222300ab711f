/*
 * Checks share_time_text, which gives GBK text made of the locale's short date, a blank and the
 * time without its zone, or the date alone at midnight. One test varies locale and time on a fixed
 * day, the other varies the zone of one instant.
 */
#include "app/share_time.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(ShareTimeText, ShortDateBlankTimeWithoutZoneAndTheDateAloneAtMidnight) {
  const QDate day(2024, 3, 5);
  const QLocale china(QLocale::Chinese, QLocale::China);
  const QLocale hong_kong(QLocale::Chinese, QLocale::HongKong);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale japan(QLocale::Japanese, QLocale::Japan);
  const QLocale c = QLocale::c();
  const struct {
    const char* name;
    QLocale locale;
    QTime time;
    const char* expected;  // UTF-8
  } cases[] = {
      {"China afternoon", china, QTime(14, 7, 9), "2024/3/5 14:07:09"},
      {"China midnight", china, QTime(0, 0, 0), "2024/3/5"},
      {"China still the first second", china, QTime(0, 0, 0, 999), "2024/3/5"},
      {"China one second past", china, QTime(0, 0, 1), "2024/3/5 00:00:01"},
      {"China one minute past", china, QTime(0, 1, 0), "2024/3/5 00:01:00"},
      {"China noon", china, QTime(12, 0, 0), "2024/3/5 12:00:00"},
      {"C locale, zone after the time", c, QTime(14, 7, 9), "5 Mar 2024 14:07:09"},
      {"C locale midnight", c, QTime(0, 0, 0), "5 Mar 2024"},
      {"Hong Kong, zone in brackets", hong_kong, QTime(14, 7, 9), "5/3/2024 下午2:07:09"},
      {"United States, AM/PM after", us, QTime(14, 7, 9), "3/5/24 2:07:09 PM"},
      {"Japan, units in the format", japan, QTime(14, 7, 9), "2024/03/05 14時07分09秒"},
  };
  // Inside this loop c is the case and hides the C locale declared above.
  for (const auto& c : cases) {
    const QDateTime when(day, c.time, Qt::UTC);
    // Compared as UTF-8 first, so that a failure prints readable text; the next check pins the
    // bytes themselves.
    EXPECT_EQ(gbk_to_utf8(share_time_text(when, c.locale)), c.expected) << c.name;
    EXPECT_EQ(share_time_text(when, c.locale), gbk(c.expected)) << c.name << ": GBK bytes";
  }
}

TEST(ShareTimeText, TheClockTimeOfTheZoneGivenAndNoZoneName) {
  // The offset is in seconds, so this is UTC+8: 14:07:09 here is 06:07:09 after toUTC, and each is
  // shown by its own clock.
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(8 * 3600));
  EXPECT_EQ(share_time_text(when, QLocale::c()), "5 Mar 2024 14:07:09");
  EXPECT_EQ(share_time_text(when.toUTC(), QLocale::c()), "5 Mar 2024 06:07:09");
}

}  // namespace
}  // namespace vantorel
