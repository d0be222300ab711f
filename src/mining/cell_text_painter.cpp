#include "mining/cell_text_painter.h"

#include <QPainter>
#include <QString>
#include <QTextLayout>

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

const CellTextPainter::Glyph& CellTextPainter::glyph(char16_t c) {
  auto at = glyphs_.find(c);
  if (at != glyphs_.end()) return *at;
  // The character laid out alone, as the painter would lay it out: its font and glyph.
  Glyph found;
  QTextLayout layout(QString(QChar(c)), font_);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  if (runs.size() == 1 && runs.front().glyphIndexes().size() == 1) {
    const QRawFont raw = runs.front().rawFont();
    const quint32 index = runs.front().glyphIndexes().front();
    const QList<QPointF> advances = raw.advancesForGlyphIndexes({index});
    const auto same = std::find(fonts_.begin(), fonts_.end(), raw);
    found.font = static_cast<int>(same - fonts_.begin());
    if (same == fonts_.end()) fonts_.push_back(raw);
    found.index = index;
    found.advance = advances.isEmpty() ? 0 : advances.front().x();
  }
  return *glyphs_.insert(c, found);
}

bool CellTextPainter::draw_from_glyphs(QPainter& painter, const QPoint& origin,
                                       const QString& text) {
  const Kind kind = kind_of(text.front().unicode());
  if (kind == Kind::other) return false;
  for (const QChar c : text) {
    if (kind_of(c.unicode()) != kind || glyph(c.unicode()).font < 0) return false;
  }
  // One run per stretch of characters of one font.
  qreal x = 0;
  qsizetype from = 0;
  while (from < text.size()) {
    const int font = glyph(text[from].unicode()).font;
    run_indexes_.clear();
    run_positions_.clear();
    qsizetype to = from;
    for (; to < text.size(); ++to) {
      const Glyph& g = glyph(text[to].unicode());
      if (g.font != font) break;
      run_indexes_.push_back(g.index);
      run_positions_.push_back(QPointF(x, 0));
      x += g.advance;
    }
    run_.setRawFont(fonts_[static_cast<std::size_t>(font)]);
    run_.setGlyphIndexes(run_indexes_);
    run_.setPositions(run_positions_);
    painter.drawGlyphRun(origin, run_);
    from = to;
  }
  return true;
}

void CellTextPainter::draw(QPainter& painter, const QPoint& origin, const QString& text) {
  if (text.isEmpty()) return;
  if (painter.font() != font_) {
    font_ = painter.font();
    glyphs_.clear();
    fonts_.clear();
  }
  if (!draw_from_glyphs(painter, origin, text)) painter.drawText(origin, text);
}

}  // namespace vantorel
