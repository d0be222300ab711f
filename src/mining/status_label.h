// A panel of the window's status bar: a label whose plain text of one line is copied from
// pictures of its characters (`CellTextPainter`) where it can be, and drawn as a label draws it
// otherwise, looking the same either way. The walk sets a new status at every tick; a label's
// text pass lays the text out and blends each glyph each time.
#pragma once

#include <QFont>
#include <QLabel>
#include <QRawFont>

#include <utility>

#include "mining/cell_text_painter.h"

namespace vantorel {

class StatusLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CellTextPainter text_painter_;
  std::pair<QFont, QRawFont> own_font_;  // the font's first face, without those standing in
};

}  // namespace vantorel
