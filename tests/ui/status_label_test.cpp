#include "mining/status_label.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>

#include <memory>
#include <string>

#include "app/window_layout.h"

namespace vantorel {
namespace {

// A status panel as the main window makes it.
template <typename Label>
std::unique_ptr<QLabel> panel(const QFont& font, const QSize& size, const QString& text) {
  auto label = std::make_unique<Label>(text);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setIndent(2);
  label->setAutoFillBackground(true);
  label->setFixedSize(size);
  return label;
}

// A status panel looks exactly as a plain label of the same font, size and text, whether its
// text was copied from pictures (the walk's statuses) or drawn by the label (Latin, a text
// wider than the panel), and again after its text changes.
TEST(StatusLabel, LooksAsALabel) {
  std::vector<QFont> fonts = {window_font()};
  QFont dejavu(QStringLiteral("DejaVu Sans"));
  dejavu.setPixelSize(12);
  if (QFontInfo(dejavu).family() == dejavu.family()) fonts.push_back(dejavu);
  const QSize sizes[] = {{600, 17}, {300, 22}};
  const QString texts[] = {QStringLiteral("正在查询....工具箱软件下载"),
                           QStringLiteral("正在查询....工具2024"),
                           QStringLiteral("停止查询！！"),
                           QStringLiteral("查询完毕！！，正在分享到论坛…"),
                           QStringLiteral("给我一个关键词，我还你十万个关键词！！！"),
                           QStringLiteral("正在查询....iphone手机"),
                           QStringLiteral("正在查询....") + QString(60, QChar(u'工')),
                           QString()};
  for (const QFont& font : fonts) {
    for (const QSize& size : sizes) {
      const std::unique_ptr<QLabel> status = panel<StatusLabel>(font, size, QString());
      const std::unique_ptr<QLabel> label = panel<QLabel>(font, size, QString());
      for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString() + " in " + font.family().toStdString() + " " +
                     std::to_string(size.height()) + "px high");
        status->setText(text);
        label->setText(text);
        EXPECT_TRUE(status->grab().toImage() == label->grab().toImage());
      }
    }
  }
}

}  // namespace
}  // namespace vantorel
