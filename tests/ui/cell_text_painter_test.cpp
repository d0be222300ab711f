#include "mining/cell_text_painter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace vantorel {
namespace {

// A cell's text drawn from the kept glyphs looks exactly as the painter draws it: digits,
// hanzi (among them the fonts' fallbacks), and texts it hands back to the painter (mixed
// kinds, Latin, an ellipsis, a character outside the basic plane); each twice, so the second
// drawing comes from the kept glyphs; and again after the font changes.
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
                           QString()};
  QFont bigger = QApplication::font();
  bigger.setPixelSize(20);
  CellTextPainter cells;
  for (const QFont& font : {QApplication::font(), bigger}) {
    for (int round = 0; round < 2; ++round) {
      for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString() + " in " + font.toString().toStdString());
        QImage kept(200, 30, QImage::Format_ARGB32_Premultiplied);
        QImage plain(kept.size(), kept.format());
        kept.fill(Qt::white);
        plain.fill(Qt::white);
        {
          QPainter painter(&kept);
          painter.setFont(font);
          painter.setPen(Qt::black);
          cells.draw(painter, QPoint(3, 20), text);
        }
        {
          QPainter painter(&plain);
          painter.setFont(font);
          painter.setPen(Qt::black);
          painter.drawText(QPoint(3, 20), text);
        }
        EXPECT_TRUE(kept == plain);
      }
    }
  }
}

}  // namespace
}  // namespace vantorel
