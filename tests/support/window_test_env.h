// What every window test process sets up first: the offscreen platform, a private state
// folder (so the main window's journal never touches the user's), and "No" to any question
// (a restore offer) that a test does not answer itself.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <QtGlobal>

#include <memory>

#include "app/desktop_seam.h"
#include "support/temp_dir.h"

namespace vantorel::testing {

inline void prepare_window_tests() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static const auto state = std::make_unique<TempDir>();
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state->path().string()));
  set_ask_question([](QWidget*, const QString&) { return false; });
}

}  // namespace vantorel::testing
