// A question with a button for each choice, the application title as caption: for the few
// places where yes or no is not enough. Tests drive the real box (or put a chooser in its
// place).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vantorel {

// The index of the choice taken, or -1 when the box was closed without one.
using ActionChooser =
    std::function<int(QWidget* owner, const QString& text, const QStringList& choices)>;
int choose_action(QWidget* owner, const QString& text, const QStringList& choices);
// Replaces the box; an empty function puts the real one back. Returns what was in place.
ActionChooser set_choose_action(ActionChooser chooser);

}  // namespace vantorel
