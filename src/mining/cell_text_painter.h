// Draws a list cell's one-line text over a plain background from pictures of its characters,
// each drawn once. Drawing text costs the painter a shaping of the text and a blend of each
// glyph, a growing list draws each of its new rows once, and their characters come again and
// again: a text all of digits or all of hanzi (characters that need no shaping across them)
// whose advances are whole pixels and whose glyphs stay within them is copied from the
// characters' pictures, made by the painter over the same background, so it looks exactly as
// drawn text (about 3 MB of pictures for the 3,500 commonest hanzi at 12 pixels). Any other
// text is drawn as the painter draws text.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>

#include <cstddef>
#include <vector>

class QPainter;
class QRect;
class QString;

namespace vantorel {

class CellTextPainter {
 public:
  // Draws `text` in the painter's font and pen, its baseline at `baseline` starting at the left
  // of `box`, which is filled with `background` beneath the text. True when it was copied from
  // the pictures, false when the painter drew it as text.
  bool draw(QPainter& painter, const QRect& box, int baseline, const QString& text,
            const QColor& background);

 private:
  // A character's picture: the height of the box, its advance wide; null when the character is
  // drawn as text.
  const QImage& picture(char16_t c);
  bool draw_from_pictures(QPainter& painter, const QRect& box, const QString& text);

  // The pictures of one pen over one background (a selected row's differ from the others').
  struct Colours {
    QColor pen;
    QColor background;
    QHash<char16_t, QImage> pictures;
  };
  static constexpr std::size_t kMostColours = 4;

  // What the pictures were made for.
  QFont font_;
  int height_ = -1;
  int ascent_ = -1;  // the baseline's offset from the top of the box
  qreal ratio_ = 1;
  std::vector<Colours> colours_;
  Colours* current_ = nullptr;
};

}  // namespace vantorel
