#include "mining/cell_text_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>

namespace vantorel {
namespace {

// Digits and hanzi: characters a font draws the same whatever stands beside them, as long as
// the text holds only one of the two kinds (a digit among hanzi may take the hanzi's font).
enum class Kind { digit, hanzi, other };

Kind kind_of(char16_t c) {
  if (c >= u'0' && c <= u'9') return Kind::digit;
  if (c >= 0x4E00 && c <= 0x9FFF) return Kind::hanzi;
  return Kind::other;
}

}  // namespace

const QImage& CellTextPainter::picture(char16_t c) {
  QHash<char16_t, QImage>& pictures = current_->pictures;
  auto at = pictures.find(c);
  if (at != pictures.end()) return *at;
  const QColor& background = current_->background;
  const QString text(QChar{c});
  // The painter places each glyph at the sum of the advances before it: pictures side by side
  // stand there only when the advances are whole pixels.
  const qreal exact = QFontMetricsF(font_).horizontalAdvance(text);
  const int advance = qRound(exact);
  if (exact != advance) return *pictures.insert(c, QImage());
  // Drawn with room all round: a glyph that reaches out of its advance or out of the box would
  // be cut by its picture's edge or its neighbour's, so it is drawn as text.
  const int room = std::max(font_.pixelSize(), height_);
  QImage wide(advance + 2 * room, height_ + 2 * room, QImage::Format_RGB32);
  wide.fill(background);
  {
    QPainter painter(&wide);
    painter.setFont(font_);
    painter.setPen(current_->pen);
    painter.drawText(QPoint(room, room + ascent_), text);
  }
  QImage made;
  const QRgb plain = background.rgb();
  bool within = advance > 0;
  for (int y = 0; within && y < wide.height(); ++y) {
    const bool in_box = y >= room && y < room + height_;
    const auto* line = reinterpret_cast<const QRgb*>(wide.constScanLine(y));
    for (int x = 0; x < wide.width(); ++x) {
      if ((!in_box || x < room || x >= room + advance) && line[x] != plain) {
        within = false;
        break;
      }
    }
  }
  if (within) made = wide.copy(room, room, advance, height_);
  return *pictures.insert(c, made);
}

bool CellTextPainter::draw_from_pictures(QPainter& painter, const QRect& box, const QString& text) {
  const Kind kind = kind_of(text.front().unicode());
  if (kind == Kind::other) return false;
  int width = 0;
  for (const QChar c : text) {
    if (kind_of(c.unicode()) != kind) return false;
    const QImage& p = picture(c.unicode());
    if (p.isNull()) return false;
    width += p.width();
  }
  if (width > box.width()) return false;
  int x = box.left();
  for (const QChar c : text) {
    const QImage& p = picture(c.unicode());
    painter.drawImage(QPoint(x, box.top()), p);
    x += p.width();
  }
  return true;
}

bool CellTextPainter::draw(QPainter& painter, const QRect& box, int baseline, const QString& text,
                           const QColor& background) {
  if (text.isEmpty()) return false;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
  // Pictures are plain pixels: only where the painter draws text straight onto them.
  const bool plain = ratio == 1 && painter.worldTransform().isIdentity() &&
                     painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                     painter.opacity() == 1 && background.alpha() == 255 &&
                     painter.pen().color().alpha() == 255 &&
                     painter.renderHints().testFlag(QPainter::TextAntialiasing);
  if (plain) {
    if (painter.font() != font_ || box.height() != height_ || baseline - box.top() != ascent_ ||
        ratio != ratio_) {
      font_ = painter.font();
      height_ = box.height();
      ascent_ = baseline - box.top();
      ratio_ = ratio;
      colours_.clear();
    }
    const QColor pen = painter.pen().color();
    auto at = std::find_if(colours_.begin(), colours_.end(), [&](const Colours& c) {
      return c.pen == pen && c.background == background;
    });
    if (at == colours_.end()) {
      // Colours come and go with the palette: the oldest pictures make room.
      if (colours_.size() == kMostColours) colours_.erase(colours_.begin());
      colours_.push_back({pen, background, {}});
      at = colours_.end() - 1;
    }
    current_ = &*at;
    if (draw_from_pictures(painter, box, text)) return true;
  }
  painter.drawText(QPoint(box.left(), baseline), text);
  return false;
}

}  // namespace vantorel
