#include "mining/cell_text_painter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <optional>

namespace vantorel {
namespace {

// A cell's text copied from its characters' pictures looks exactly as the painter draws it, in
// a row's colours and a selected row's, taken in turn as a list draws them; each text twice, so
// the second drawing comes from the pictures; in the list's font and box and in a bigger one.
// Hanzi alone are copied in the list's font; texts of mixed kinds, Latin, an ellipsis, a character
// outside the basic plane or wider than the box go to the painter. Digits are copied only where the
// font's advances are whole pixels, so either way is right for them.
TEST(CellTextPainter, DrawsAsThePainterDraws) {
  struct Case {
    QString text;
    std::optional<bool> copied;
  };
  const Case cases[] = {{QStringLiteral("0"), std::nullopt},
                        {QStringLiteral("1234567890"), std::nullopt},
                        {QStringLiteral("工具"), true},
                        {QStringLiteral("工具箱软件下载"), true},
                        {QStringLiteral("鑫龘齉"), true},
                        {QStringLiteral("工具2024"), false},
                        {QStringLiteral("iphone手机"), false},
                        {QStringLiteral("工具…"), false},
                        {QStringLiteral("工具\U0002000B"), false},
                        {QStringLiteral(" 工具"), false},
                        {QStringLiteral("工具箱软件下载工具箱软件下载工具箱软件下载"), false},
                        {QString(), false}};
  struct Colours {
    QColor pen, background;
  };
  const Colours colours[] = {{Qt::black, Qt::white}, {Qt::white, QColor(48, 140, 198)}};
  QFont list_font = QApplication::font();
  list_font.setPixelSize(12);
  QFont bigger = list_font;
  bigger.setPixelSize(20);
  CellTextPainter cells;
  // The bigger font's hanzi advance by a fraction of a pixel: drawn as text, but each must
  // still look the same.
  struct Setting {
    QFont font;
    QRect box;
    bool as_listed;
  };
  const Setting settings[] = {{list_font, QRect(3, 2, 150, 17), true},
                              {bigger, QRect(3, 2, 150, 30), false}};
  for (const auto& [font, box, as_listed] : settings) {
    const QFontMetrics metrics(font);
    // As the list places its text: centred as a line of the font.
    const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    for (int round = 0; round < 2; ++round) {
      for (const Case& c : cases) {
        for (const Colours& colour : colours) {
          SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(font.pixelSize()) +
                       "px over " + colour.background.name().toStdString());
          QImage kept(200, 34, QImage::Format_RGB32);
          QImage plain(kept.size(), kept.format());
          bool copied = false;
          for (QImage* image : {&kept, &plain}) {
            image->fill(Qt::gray);
            QPainter painter(image);
            painter.fillRect(box, colour.background);
            painter.setFont(font);
            painter.setPen(colour.pen);
            if (image == &kept) {
              copied = cells.draw(painter, box, baseline, c.text, colour.background);
            } else {
              painter.drawText(QPoint(box.left(), baseline), c.text);
            }
          }
          EXPECT_TRUE(kept == plain);
          if (c.copied) {
            EXPECT_EQ(copied, *c.copied && as_listed);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantorel
