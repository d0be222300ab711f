// Draws the login window's header picture (assets/pic/ad.jpg, 362 x 65): the name, the line
// under it and a falling "long tail" of bars at the right, apart from the text. Run it with
// the offscreen platform: vantorel_draw_header_picture assets/pic/ad.jpg
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: vantorel_draw_header_picture FILE.jpg\n", stderr);
    return 1;
  }
  constexpr int kWidth = 362;
  constexpr int kHeight = 65;
  constexpr int kChartLeft = 262;  // the bars keep to the right of this
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QLinearGradient background(0, 0, kWidth, kHeight);
  background.setColorAt(0, QColor(0x1d, 0x4f, 0x93));
  background.setColorAt(1, QColor(0x3f, 0x86, 0xd8));
  p.fillRect(image.rect(), background);

  // The long tail: bars falling away to the right, and the curve over their tops.
  const double heights[] = {40, 27, 19, 14, 11, 9, 8, 7, 6};
  const double bar = 8;
  const double step = 10.5;
  const double base = kHeight - 8;
  QPainterPath tail;
  for (int i = 0; i < 9; ++i) {
    const double x = kChartLeft + 4 + i * step;
    p.fillRect(QRectF(x, base - heights[i], bar, heights[i]), QColor(255, 255, 255, 150));
    const QPointF top(x + bar / 2, base - heights[i] - 3);
    if (i == 0) {
      tail.moveTo(top);
    } else {
      tail.lineTo(top);
    }
  }
  p.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
  p.drawPath(tail);

  QFont name(QStringLiteral("Noto Sans"));
  name.setPixelSize(24);
  name.setBold(true);
  p.setFont(name);
  p.setPen(Qt::white);
  const QString title = QStringLiteral("Vantorel");
  p.drawText(QPointF(14, 29), title);

  QFont line(QStringLiteral("Noto Sans CJK SC"));
  line.setPixelSize(13);
  p.setFont(line);
  p.setPen(QColor(0xdc, 0xe9, 0xf8));
  const QString subtitle = QStringLiteral("长尾关键词挖掘 · 社区帐号登录");
  p.drawText(QPointF(14, 52), subtitle);
  p.end();

  // Nothing of the text may reach the bars.
  const int text_right = 14 + std::max(QFontMetrics(name).horizontalAdvance(title),
                                       QFontMetrics(line).horizontalAdvance(subtitle));
  if (text_right + 8 > kChartLeft) {
    std::fprintf(stderr, "the text reaches x=%d, into the bars at x=%d\n", text_right, kChartLeft);
    return 1;
  }
  return image.save(QString::fromLocal8Bit(argv[1]), "JPEG", 92) ? 0 : 1;
}
