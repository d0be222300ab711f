// What the three windows share in building themselves: their font, controls put at their
// places under their own names, and centring on the desktop.
#pragma once

#include <QFont>
#include <QScreen>
#include <QString>
#include <QWidget>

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

inline void center_on_screen(QWidget& window) {
  if (QScreen* s = window.screen()) {
    QRect frame = window.frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    window.move(frame.topLeft());
  }
}

}  // namespace vantorel
