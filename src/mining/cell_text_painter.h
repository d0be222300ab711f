// Draws a one-line text over a plain background from pictures of its characters, each drawn
// once. Drawing text costs the painter a shaping of the text and a blend of each glyph, a growing
// list draws each of its new rows once, and their characters come again and again: a text of
// characters that need no shaping across them (hanzi, digits, a few punctuation marks) is copied
// from pictures the painter made over the same background, so it looks exactly as drawn text.
//
// The painter places each glyph at the sum of the advances before it, in 64ths of a pixel, and
// draws it at that fraction of a pixel: a character has a picture for each fraction it is met
// at, holding the columns its glyph inks. Where two neighbours ink the same column (a digit of
// 6.66 pixels touches the next one), that column holds both glyphs, one blended over the other:
// it comes from a picture of the pair. A text whose glyphs leave the box, or whose characters
// the painter might draw otherwise in it (another font beside hanzi, a kerned pair), is drawn
// as the painter draws text.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>

#include <cstddef>
#include <cstdint>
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
  // Copies `text` as `draw` does, drawing nothing when it cannot be copied: true when it was.
  bool copy(QPainter& painter, const QRect& box, int baseline, const QString& text,
            const QColor& background);

 private:
  // The columns one glyph inks, drawn at one fraction of a pixel: `left` is the first one's
  // offset from the pixel the glyph stands in; `image` is the box high. Not `usable` when the
  // glyph reaches above or below the box, or when the character is drawn as text.
  struct Picture {
    QImage image;
    int left = 0;
    bool usable = false;
  };
  // The pictures of one pen over one background (a selected row's differ from the others').
  struct Colours {
    QColor pen;
    QColor background;
    QHash<std::uint32_t, Picture> glyphs;  // by character and fraction
    QHash<std::uint64_t, QImage> pairs;    // by pair and the first one's fraction
  };
  static constexpr std::size_t kMostColours = 4;
  static constexpr int kLongest = 64;  // characters copied at most

  // A character's advance in 64ths of a pixel, -1 when it is drawn as text.
  int advance(char16_t c);
  // Whether two characters stand side by side at the sum of their advances.
  bool unkerned(char16_t a, char16_t b);
  // Whether a character that is no hanzi looks the same beside hanzi as alone.
  bool joins_hanzi(char16_t c);
  const Picture& picture(char16_t c, int fraction);
  // The columns where `a` at `fraction` and `b` after it both ink, from `first` (from the pixel
  // `a` stands in) for `width`.
  const QImage& pair(char16_t a, int fraction, char16_t b, int first, int width);
  // Draws `text` at a fraction of a pixel from the left of `image`'s room, as the painter draws.
  void draw_at(QImage& image, int x64, int baseline, const QString& text, const QColor& pen) const;
  bool draw_from_pictures(QPainter& painter, const QRect& box, const QString& text);

  // What the pictures were made for.
  QFont font_;
  int height_ = -1;
  int ascent_ = -1;  // the baseline's offset from the top of the box
  int room_ = 0;     // the margin round a picture while it is drawn
  std::vector<Colours> colours_;
  Colours* current_ = nullptr;
  QHash<char16_t, int> advances_;
  QHash<std::uint32_t, bool> unkerned_;
  QHash<char16_t, bool> joins_hanzi_;
  QImage scratch_;  // where a text's columns are put together before they are copied
};

}  // namespace vantorel
