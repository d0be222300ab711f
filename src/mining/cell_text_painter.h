// Draws a list cell's one-line text from glyphs kept per character. Shaping a text (finding
// its fonts and glyphs) costs the painter far more than drawing the glyphs, and a growing list
// draws each of its new rows once, so no text is drawn twice; but its characters come again
// and again: a text all of digits or all of hanzi (which need no shaping across characters) is
// drawn from each character's glyph, found once per font. Any other text is drawn as the
// painter draws text.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>

#include <vector>

class QPainter;
class QPoint;
class QString;

namespace vantorel {

class CellTextPainter {
 public:
  // Draws `text` in the painter's font and pen, its baseline starting at `origin`.
  void draw(QPainter& painter, const QPoint& origin, const QString& text);

 private:
  struct Glyph {
    int font = -1;  // index into fonts_; -1: the character is drawn as text
    quint32 index = 0;
    qreal advance = 0;
  };
  const Glyph& glyph(char16_t c);
  bool draw_from_glyphs(QPainter& painter, const QPoint& origin, const QString& text);

  QFont font_;
  QHash<char16_t, Glyph> glyphs_;
  std::vector<QRawFont> fonts_;
  // Reused from cell to cell.
  QList<quint32> run_indexes_;
  QList<QPointF> run_positions_;
  QGlyphRun run_;
};

}  // namespace vantorel
