#include "mining/cell_text_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vantorel {
namespace {

bool is_hanzi(char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// Characters the painter draws the same whatever stands beside them: hanzi, digits, the full
// stop and the punctuation of Chinese text (its full-width forms, its stops and the ellipsis).
// Any other (a Latin letter may kern or join its neighbour) sends its text to the painter.
bool copyable(char16_t c) {
  return is_hanzi(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == 0x2026 ||
         (c >= 0x3001 && c <= 0x3002) || (c >= 0xFF01 && c <= 0xFF5E);
}

// The columns (first, last) that differ from `plain` in `image`, within rows [top, bottom);
// and whether any row outside them differs.
struct Ink {
  int first = -1;
  int last = -1;
  bool outside = false;
};

Ink ink_of(const QImage& image, QRgb plain, int top, int bottom) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (line[x] == plain) continue;
      if (y < top || y >= bottom) ink.outside = true;
      if (ink.first < 0 || x < ink.first) ink.first = x;
      ink.last = std::max(ink.last, x);
    }
  }
  return ink;
}

// Copies `width` columns of `from` starting at `from_x` to `to` at `to_x`, row by row.
void copy_columns(const QImage& from, int from_x, QImage& to, int to_x, int width, int rows) {
  const uchar* source = from.constBits() + from_x * sizeof(QRgb);
  uchar* target = to.bits() + to_x * sizeof(QRgb);
  const qsizetype from_line = from.bytesPerLine();
  const qsizetype to_line = to.bytesPerLine();
  const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(QRgb);
  for (int y = 0; y < rows; ++y) std::memcpy(target + y * to_line, source + y * from_line, bytes);
}

}  // namespace

int CellTextPainter::advance(char16_t c) {
  auto at = advances_.constFind(c);
  if (at != advances_.constEnd()) return *at;
  int in64 = -1;
  if (copyable(c)) {
    // The painter sums advances in 64ths of a pixel.
    const qreal exact = QFontMetricsF(font_).horizontalAdvance(QChar(c)) * 64;
    if (exact > 0 && exact == std::round(exact)) in64 = static_cast<int>(exact);
  }
  advances_.insert(c, in64);
  return in64;
}

bool CellTextPainter::unkerned(char16_t a, char16_t b) {
  const std::uint32_t key = std::uint32_t{a} | std::uint32_t{b} << 16;
  auto at = unkerned_.constFind(key);
  if (at != unkerned_.constEnd()) return *at;
  const qreal pair = QFontMetricsF(font_).horizontalAdvance(QString(QChar(a)) + QChar(b)) * 64;
  const bool plain = pair == advance(a) + advance(b);
  unkerned_.insert(key, plain);
  return plain;
}

void CellTextPainter::draw_at(QImage& image, int x64, int baseline, const QString& text,
                              const QColor& pen) const {
  QPainter painter(&image);
  painter.setFont(font_);
  painter.setPen(pen);
  painter.drawText(QPointF(x64 / 64.0, baseline), text);
}

bool CellTextPainter::joins_hanzi(char16_t c) {
  auto at = joins_hanzi_.constFind(c);
  if (at != joins_hanzi_.constEnd()) return *at;
  // Beside hanzi the painter may take the character from the hanzi's font: drawn between two
  // and before one, it must look as drawn alone there.
  const char16_t hanzi = u'一';
  bool same = advance(c) > 0 && advance(hanzi) > 0;
  const int h = height_ + 2 * room_;
  const int baseline = room_ + ascent_;
  const int origin = room_ * 64;
  const QString between = QString(QChar(hanzi)) + QChar(c) + QChar(hanzi);
  const QString before = QString(QChar(c)) + QChar(hanzi);
  for (const QString& text : {between, before}) {
    if (!same) break;
    int width64 = 0;
    for (const QChar k : text) width64 += advance(k.unicode());
    QImage whole(width64 / 64 + 2 * room_ + 1, h, QImage::Format_RGB32);
    whole.fill(Qt::white);
    QImage apart = whole;
    draw_at(whole, origin, baseline, text, Qt::black);
    int x64 = origin;
    for (const QChar k : text) {
      draw_at(apart, x64, baseline, QString(k), Qt::black);
      x64 += advance(k.unicode());
    }
    same = whole == apart;
  }
  joins_hanzi_.insert(c, same);
  return same;
}

const CellTextPainter::Picture& CellTextPainter::picture(char16_t c, int fraction) {
  QHash<std::uint32_t, Picture>& glyphs = current_->glyphs;
  const std::uint32_t key = std::uint32_t{c} | static_cast<std::uint32_t>(fraction) << 16;
  auto at = glyphs.find(key);
  if (at != glyphs.end()) return *at;
  Picture made;
  if (const int in64 = advance(c); in64 > 0) {
    // Drawn with room all round, to see whether the glyph stays within the box's height.
    QImage wide((fraction + in64) / 64 + 2 * room_ + 1, height_ + 2 * room_, QImage::Format_RGB32);
    const QRgb plain = current_->background.rgb();
    wide.fill(plain);
    draw_at(wide, room_ * 64 + fraction, room_ + ascent_, QString(QChar(c)), current_->pen);
    const Ink ink = ink_of(wide, plain, room_, room_ + height_);
    if (!ink.outside && ink.first >= 0) {
      made.image = wide.copy(ink.first, room_, ink.last - ink.first + 1, height_);
      made.left = ink.first - room_;
      made.usable = true;
    }
  }
  return *glyphs.insert(key, made);
}

const QImage& CellTextPainter::pair(char16_t a, int fraction, char16_t b, int first, int width) {
  QHash<std::uint64_t, QImage>& pairs = current_->pairs;
  const std::uint64_t key =
      std::uint64_t{a} | std::uint64_t{b} << 16 | static_cast<std::uint64_t>(fraction) << 32;
  auto at = pairs.find(key);
  if (at != pairs.end()) return *at;
  const int x64 = room_ * 64 + fraction;
  QImage wide((x64 + advance(a) + advance(b)) / 64 + room_ + 1, height_ + 2 * room_,
              QImage::Format_RGB32);
  wide.fill(current_->background.rgb());
  // One glyph after the other, as the painter blends a text's glyphs.
  draw_at(wide, x64, room_ + ascent_, QString(QChar(a)), current_->pen);
  draw_at(wide, x64 + advance(a), room_ + ascent_, QString(QChar(b)), current_->pen);
  return *pairs.insert(key, wide.copy(room_ + first, room_, width, height_));
}

bool CellTextPainter::draw_from_pictures(QPainter& painter, const QRect& box, const QString& text) {
  if (text.size() > kLongest) return false;
  const bool among_hanzi =
      std::any_of(text.begin(), text.end(), [](QChar c) { return is_hanzi(c.unicode()); });
  struct Placed {
    const Picture* picture;
    int pixel;     // the pixel the glyph stands in, from the box's left
    int fraction;  // and the fraction of a pixel beyond it, in 64ths
    int first;     // the first column it inks, and the last
    int last;
  };
  Placed placed[kLongest];
  int n = 0;
  // A picture made for this text may move those found before it: then they are found again.
  for (bool made = true; made;) {
    const qsizetype pictures = current_->glyphs.size();
    n = 0;
    int x64 = 0;
    char16_t before = 0;
    for (const QChar k : text) {
      const char16_t c = k.unicode();
      const int in64 = advance(c);
      if (in64 < 0) return false;
      if (!is_hanzi(c)) {
        if (among_hanzi && !joins_hanzi(c)) return false;
        if (before != 0 && !is_hanzi(before) && !unkerned(before, c)) return false;
      }
      const Picture& p = picture(c, x64 % 64);
      if (!p.usable) return false;
      const int first = x64 / 64 + p.left;
      const int last = first + p.image.width() - 1;
      // Each column holds two glyphs at most, in the order they are drawn.
      if (n > 0 && (first <= placed[n - 1].first || last <= placed[n - 1].last)) return false;
      if (n > 1 && first <= placed[n - 2].last) return false;
      placed[n++] = {&p, x64 / 64, x64 % 64, first, last};
      x64 += in64;
      before = c;
    }
    made = current_->glyphs.size() != pictures;
  }
  const int left = placed[0].first;
  const int width = placed[n - 1].last - left + 1;
  if (left < 0 || placed[n - 1].last >= box.width()) return false;
  if (scratch_.width() < width || scratch_.height() != height_) {
    scratch_ = QImage(std::max(width, box.width()), height_, QImage::Format_RGB32);
  }
  const QRgb plain = current_->background.rgb();
  for (int y = 0; y < height_; ++y) {
    auto* line = reinterpret_cast<QRgb*>(scratch_.scanLine(y));
    std::fill(line, line + width, plain);
  }
  for (int i = 0; i < n; ++i) {
    const Placed& g = placed[i];
    const QImage& image = g.picture->image;
    copy_columns(image, 0, scratch_, g.first - left, image.width(), height_);
    if (i == 0 || placed[i - 1].last < g.first) continue;
    const Placed& a = placed[i - 1];
    const int shared = a.last - g.first + 1;
    const QImage& both =
        pair(text[i - 1].unicode(), a.fraction, text[i].unicode(), g.first - a.pixel, shared);
    copy_columns(both, 0, scratch_, g.first - left, shared, height_);
  }
  painter.drawImage(QPoint(box.left() + left, box.top()), scratch_, QRect(0, 0, width, height_));
  return true;
}

bool CellTextPainter::draw(QPainter& painter, const QRect& box, int baseline, const QString& text,
                           const QColor& background) {
  if (copy(painter, box, baseline, text, background)) return true;
  if (!text.isEmpty()) painter.drawText(QPoint(box.left(), baseline), text);
  return false;
}

bool CellTextPainter::copy(QPainter& painter, const QRect& box, int baseline, const QString& text,
                           const QColor& background) {
  if (text.isEmpty()) return false;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
  // Pictures are plain pixels: only where the painter draws text straight onto them.
  const bool plain = ratio == 1 && painter.worldTransform().isIdentity() &&
                     painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                     painter.opacity() == 1 && background.alpha() == 255 &&
                     painter.pen().color().alpha() == 255 &&
                     painter.renderHints().testFlag(QPainter::TextAntialiasing);
  if (!plain) return false;
  if (painter.font() != font_ || box.height() != height_ || baseline - box.top() != ascent_) {
    font_ = painter.font();
    height_ = box.height();
    ascent_ = baseline - box.top();
    room_ = std::max({font_.pixelSize(), QFontMetrics(font_).height(), height_});
    colours_.clear();
    advances_.clear();
    unkerned_.clear();
    joins_hanzi_.clear();
  }
  const QColor pen = painter.pen().color();
  auto at = std::find_if(colours_.begin(), colours_.end(), [&](const Colours& c) {
    return c.pen == pen && c.background == background;
  });
  if (at == colours_.end()) {
    // Colours come and go with the palette: the oldest pictures make room.
    if (colours_.size() == kMostColours) colours_.erase(colours_.begin());
    colours_.push_back({pen, background, {}, {}});
    at = colours_.end() - 1;
  }
  current_ = &*at;
  return draw_from_pictures(painter, box, text);
}

}  // namespace vantorel
