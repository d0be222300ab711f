// What every window's layout must hold, whatever fonts the machine has: each caption shows
// whole in its control, no two sibling controls overlap, and each control lies inside its
// parent. Measured the way the style draws: the caption's text width against the room the
// style leaves for it inside the control as placed.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace vantorel::testing {

// The widgets the window places itself: named ones, not Qt's own parts of a control.
inline bool placed_control(const QWidget& w) {
  const QString name = w.objectName();
  return !w.isWindow() && !name.isEmpty() && !name.startsWith(QStringLiteral("qt_"));
}

// The text width a control's caption takes, and the room the control gives it; nullopt for a
// control without a caption.
struct CaptionRoom {
  int text;
  int room;
};

inline std::optional<CaptionRoom> caption_room(const QWidget& w) {
  QString text;
  if (auto* b = qobject_cast<const QAbstractButton*>(&w)) text = b->text();
  if (auto* l = qobject_cast<const QLabel*>(&w)) text = l->text();
  if (text.isEmpty()) return std::nullopt;
  const QFontMetrics fm(w.font());
  const int width = fm.horizontalAdvance(text);
  if (auto* l = qobject_cast<const QLabel*>(&w)) {
    int indent = l->indent();
    if (indent < 0) indent = l->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return CaptionRoom{width, l->contentsRect().width() - 2 * l->margin() - indent};
  }
  QStyleOptionButton option;
  option.initFrom(&w);
  option.text = text;
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(&w)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(&w)) contents = QStyle::SE_RadioButtonContents;
  return CaptionRoom{width, w.style()->subElementRect(contents, &option, &w).width()};
}

// The part of a control that siblings must keep clear of. A bevel (a plain frame without
// children) draws only the line along its top.
inline QRect drawn_extent(const QWidget& w) {
  const bool bevel = w.metaObject() == &QFrame::staticMetaObject &&
                     w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
  return bevel ? QRect(w.x(), w.y(), w.width(), 1) : w.geometry();
}

inline std::string describe(const QWidget& w) {
  const QRect r = w.geometry();
  return w.objectName().toStdString() + " (" + std::to_string(r.x()) + "," + std::to_string(r.y()) +
         " " + std::to_string(r.width()) + "x" + std::to_string(r.height()) + ")";
}

// Every fault of the window's layout, one line each; empty when the layout holds.
inline std::vector<std::string> layout_faults(const QWidget& window) {
  std::vector<std::string> faults;
  std::vector<const QWidget*> parents{&window};
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (placed_control(*w)) parents.push_back(w);
  }
  for (const QWidget* parent : parents) {
    std::vector<const QWidget*> controls;
    for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (placed_control(*w) && w->isVisibleTo(&window)) controls.push_back(w);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const QWidget& c = *controls[i];
      if (const auto caption = caption_room(c); caption && caption->room < caption->text) {
        faults.push_back(describe(c) + ": caption needs " + std::to_string(caption->text) +
                         " pixels, has " + std::to_string(caption->room));
      }
      if (!parent->contentsRect().contains(c.geometry())) {
        faults.push_back(describe(c) + ": outside " + describe(*parent));
      }
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        if (drawn_extent(c).intersects(drawn_extent(*controls[j]))) {
          faults.push_back(describe(c) + " overlaps " + describe(*controls[j]));
        }
      }
    }
  }
  return faults;
}

}  // namespace vantorel::testing
