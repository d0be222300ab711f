#include "app/share_time.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(ShareTimeText, ShortDateBlankLongTimeAndTheDateAloneAtMidnight) {
  const QDate day(2024, 3, 5);
  const QLocale china(QLocale::Chinese, QLocale::China);
  const QLocale hong_kong(QLocale::Chinese, QLocale::HongKong);
  const QLocale c = QLocale::c();
  const struct {
    QLocale locale;
    QTime time;
    const char* expected;  // UTF-8
  } cases[] = {
      {china, QTime(14, 7, 9), "2024/3/5 UTC 14:07:09"},
      {china, QTime(0, 0, 0), "2024/3/5"},
      {china, QTime(0, 0, 0, 999), "2024/3/5"},  // still the first second
      {china, QTime(0, 0, 1), "2024/3/5 UTC 00:00:01"},
      {china, QTime(0, 1, 0), "2024/3/5 UTC 00:01:00"},
      {china, QTime(12, 0, 0), "2024/3/5 UTC 12:00:00"},
      {c, QTime(14, 7, 9), "5 Mar 2024 14:07:09 UTC"},
      {c, QTime(0, 0, 0), "5 Mar 2024"},
      {hong_kong, QTime(14, 7, 9), "5/3/2024 下午2:07:09 [UTC]"},
  };
  for (const auto& c : cases) {
    const QDateTime when(day, c.time, Qt::UTC);
    EXPECT_EQ(gbk_to_utf8(share_time_text(when, c.locale)), c.expected);
    EXPECT_EQ(share_time_text(when, c.locale), gbk(c.expected)) << "GBK bytes";
  }
}

TEST(ShareTimeText, TheZoneShownIsTheZoneOfTheTimeGiven) {
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(8 * 3600));
  EXPECT_EQ(share_time_text(when, QLocale::c()), "5 Mar 2024 14:07:09 UTC+08");
}

}  // namespace
}  // namespace vantorel
