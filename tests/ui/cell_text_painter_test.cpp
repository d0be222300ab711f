#include "mining/cell_text_painter.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <optional>
#include <string>
#include <vector>

namespace vantorel {
namespace {

struct Colours {
  QColor pen, background;
};
// A row's colours and a selected row's.
const Colours kColours[] = {{Qt::black, Qt::white}, {Qt::white, QColor(48, 140, 198)}};

// The font of one family at a size, or none when the machine lacks the family.
std::optional<QFont> installed(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(pixels);
  if (QFontInfo(font).family() != family) return std::nullopt;
  return font;
}

// A text drawn both ways, to be compared pixel for pixel, and whether the pictures were used.
struct Drawn {
  QImage copied, drawn;
  bool from_pictures = false;
};

// Draws `text` into a fresh image through the cell painter and into another as the painter
// draws text.
Drawn draw_both(CellTextPainter& cells, const QFont& font, const QRect& box, const QString& text,
                const Colours& colours, QImage::Format format) {
  const QFontMetrics metrics(font);
  // As the list places its text: centred as a line of the font.
  const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
  Drawn d{QImage(box.right() + 40, box.bottom() + 8, format), QImage(), false};
  d.drawn = QImage(d.copied.size(), format);
  for (QImage* image : {&d.copied, &d.drawn}) {
    image->fill(Qt::gray);
    QPainter painter(image);
    painter.fillRect(box, colours.background);
    painter.setFont(font);
    painter.setPen(colours.pen);
    if (image == &d.copied) {
      d.from_pictures = cells.draw(painter, box, baseline, text, colours.background);
    } else {
      painter.drawText(QPoint(box.left(), baseline), text);
    }
  }
  return d;
}

// Serials and counts as a long list shows them: every digit after every other at every
// fraction of a pixel the sum of advances reaches.
std::vector<QString> numbers() {
  std::vector<QString> texts;
  for (int n : {0, 7, 10, 11, 99, 101, 1000, 4096, 65535, 999999, 1000000, 1234567, 2000000})
    texts.push_back(QString::number(n));
  for (int n = 1'000'000; n < 1'000'000 + 400; n += 7) texts.push_back(QString::number(n));
  for (int n = 0; n < 100; ++n) texts.push_back(QString::number(n * 10101 + 987));
  return texts;
}

// Copied from pictures or drawn as text, a list's texts look exactly as the painter draws them,
// in the list's fonts, a bigger one and the machine's other fonts, in a row's colours and a
// selected row's, onto opaque and premultiplied images (a window's backing store), each text
// twice so that the second drawing comes from the pictures made by the first. Serials and counts
// are copied in each of these fonts, whose digits advance by fractions of a pixel.
TEST(CellTextPainter, DrawsAsThePainterDraws) {
  struct Setting {
    QString family;
    int pixels;
    QRect box;
  };
  const Setting settings[] = {{QStringLiteral("Noto Sans CJK SC"), 12, QRect(3, 2, 150, 17)},
                              {QStringLiteral("DejaVu Sans"), 12, QRect(3, 2, 150, 17)},
                              {QStringLiteral("Noto Sans CJK SC"), 20, QRect(3, 2, 250, 30)},
                              {QStringLiteral("DejaVu Sans"), 15, QRect(3, 2, 200, 22)}};
  const std::vector<QString> mixed = {QStringLiteral("工具"),
                                      QStringLiteral("工具箱软件下载"),
                                      QStringLiteral("鑫龘齉"),
                                      QStringLiteral("工具2024"),
                                      QStringLiteral("正在查询....工具箱软件下载"),
                                      QStringLiteral("查询完毕！！，正在分享到论坛…"),
                                      QStringLiteral("iphone手机"),
                                      QStringLiteral("AV To"),
                                      QStringLiteral("工具\U0002000B"),
                                      QStringLiteral(" 工具"),
                                      QStringLiteral("工具箱软件下载工具箱软件下载工具箱软件下载")};
  const std::vector<QString> serials = numbers();
  int tried = 0;
  for (const Setting& s : settings) {
    const std::optional<QFont> font = installed(s.family, s.pixels);
    if (!font) continue;
    ++tried;
    CellTextPainter cells;
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
      for (int round = 0; round < 2; ++round) {
        for (const Colours& colours : kColours) {
          for (const std::vector<QString>* texts : {&mixed, &serials}) {
            for (const QString& text : *texts) {
              SCOPED_TRACE(text.toStdString() + " in " + s.family.toStdString() + " " +
                           std::to_string(s.pixels) + "px over " +
                           colours.background.name().toStdString());
              const Drawn d = draw_both(cells, *font, s.box, text, colours, format);
              ASSERT_TRUE(d.copied == d.drawn);
              if (texts == &serials && round == 1) {
                EXPECT_TRUE(d.from_pictures);
              }
            }
          }
        }
      }
    }
  }
  if (tried == 0) GTEST_SKIP() << "neither Noto Sans CJK SC nor DejaVu Sans is installed";
}

// Which texts are copied in the list's font: hanzi, digits and the status's texts of hanzi with
// stops and full-width marks are; Latin, a character outside the basic plane, a space, a text
// wider than its box, or none at all go to the painter.
TEST(CellTextPainter, CopiesOnlyTextsDrawnAlikeCharacterByCharacter) {
  const std::optional<QFont> font = installed(QStringLiteral("Noto Sans CJK SC"), 12);
  if (!font) GTEST_SKIP() << "Noto Sans CJK SC is not installed";
  struct Case {
    QString text;
    bool copied;
  };
  const Case cases[] = {{QStringLiteral("0"), true},
                        {QStringLiteral("1234567890"), true},
                        {QStringLiteral("工具箱软件下载"), true},
                        {QStringLiteral("工具2024"), true},
                        {QStringLiteral("正在查询....工具箱"), true},
                        {QStringLiteral("停止查询！！"), true},
                        {QStringLiteral("iphone手机"), false},
                        {QStringLiteral("工具\U0002000B"), false},
                        {QStringLiteral(" 工具"), false},
                        {QStringLiteral("工具箱软件下载工具箱软件下载工具箱软件下载"), false},
                        {QString(), false}};
  CellTextPainter cells;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const Drawn d =
        draw_both(cells, *font, QRect(3, 2, 150, 17), c.text, kColours[0], QImage::Format_RGB32);
    EXPECT_TRUE(d.copied == d.drawn);
    EXPECT_EQ(d.from_pictures, c.copied);
  }
}

}  // namespace
}  // namespace vantorel
