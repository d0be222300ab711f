#include "mining/cell_text_painter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace vantorel {
namespace {

// A cell's text copied from its characters' pictures looks exactly as the painter draws it:
// digits, hanzi (among them the fonts' fallbacks), and texts handed back to the painter (mixed
// kinds, Latin, an ellipsis, a character outside the basic plane, a text wider than its box);
// in a row's colours and a selected row's, taken in turn as a list draws them; each twice, so
// the second drawing comes from the pictures; and again after the font changes.
TEST(CellTextPainter, DrawsAsThePainterDraws) {
  const QString texts[] = {QStringLiteral("0"),
                           QStringLiteral("1234567890"),
                           QStringLiteral("工具"),
                           QStringLiteral("工具箱软件下载"),
                           QStringLiteral("鑫龘齉"),
                           QStringLiteral("工具2024"),
                           QStringLiteral("iphone手机"),
                           QStringLiteral("工具…"),
                           QStringLiteral("工具\U0002000B"),
                           QStringLiteral(" 工具"),
                           QStringLiteral("工具箱软件下载工具箱软件下载工具箱软件下载"),
                           QString()};
  struct Colours {
    QColor pen, background;
  };
  const Colours colours[] = {{Qt::black, Qt::white}, {Qt::white, QColor(48, 140, 198)}};
  QFont bigger = QApplication::font();
  bigger.setPixelSize(20);
  CellTextPainter cells;
  const QRect box(3, 2, 150, 26);
  for (const QFont& font : {QApplication::font(), bigger}) {
    const int baseline = box.top() + QFontMetrics(font).ascent();
    for (int round = 0; round < 2; ++round) {
      for (const QString& text : texts) {
        for (const Colours& c : colours) {
          SCOPED_TRACE(text.toStdString() + " in " + font.toString().toStdString() + " over " +
                       c.background.name().toStdString());
          QImage kept(200, 30, QImage::Format_RGB32);
          QImage plain(kept.size(), kept.format());
          for (QImage* image : {&kept, &plain}) {
            image->fill(Qt::gray);
            QPainter painter(image);
            painter.fillRect(box, c.background);
            painter.setFont(font);
            painter.setPen(c.pen);
            if (image == &kept) {
              cells.draw(painter, box, baseline, text, c.background);
            } else {
              painter.drawText(QPoint(box.left(), baseline), text);
            }
          }
          EXPECT_TRUE(kept == plain);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantorel
