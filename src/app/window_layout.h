// What the three windows share in building themselves: their font and frame, controls put at
// their places under their own names and fitted to their captions, and centring on the desktop.
#pragma once

#include <QFont>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <vector>

namespace vantorel {

// "宋体" of 12 pixels, with the CJK fonts of the desktop standing in where it is missing.
inline QFont window_font() {
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")});
  font.setPixelSize(12);
  return font;
}

// Names the control and puts it at its place (left, top, width, height).
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// The frame of a window of fixed size: title, system menu, minimise and close buttons, and no
// maximise button, which could do nothing.
inline constexpr Qt::WindowFlags kFixedWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The width a control needs for its caption to show whole in its own font and style: the
// size hint of a check box, radio button or label (box, spacing and text); for a push button
// the text with the style's margins and frame, without the least width some styles give every
// button. 0 for a control without a caption.
int caption_width(QWidget& control);

// Fits a row of sibling controls, given left to right as placed at their design places, to
// their captions with the fonts at hand. A control keeps its design place where its caption
// fits; one that is too narrow grows, and pushes the controls after it to the right as far as
// needed, so that none overlaps the next. Check boxes, radio buttons and labels give up width
// their caption does not need rather than cover the next control; buttons and controls
// without a caption keep their width. A row that then runs past the right edge of its parent
// is drawn back inside it. Tops and heights stay as placed.
void fit_row(const std::vector<QWidget*>& row);

inline void center_on_screen(QWidget& window) {
  if (QScreen* s = window.screen()) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    window.move(frame.topLeft());
  }
}

}  // namespace vantorel
