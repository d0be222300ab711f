// The child control of a window by its object name, for window tests.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace vantorel::testing {

// Throws when the window has no child of that name and type, so a renamed control fails the
// test with its name instead of crashing it.
template <typename T = QWidget>
T* child(const QObject& parent, const char* name) {
  T* found = parent.findChild<T*>(QString::fromLatin1(name));
  if (!found) throw std::runtime_error(std::string("no control named ") + name);
  return found;
}

}  // namespace vantorel::testing
