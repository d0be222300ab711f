// The window tests of the sign-in run inside the program's own application object, so that an
// error escaping a handler reaches the application's error report as it does in the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/window_test_env.h"

#include "app/application.h"

int main(int argc, char** argv) {
  // Test discovery runs this without the test environment.
  vantorel::testing::prepare_window_tests();
  testing::InitGoogleTest(&argc, argv);
  vantorel::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vantorel 1.0"));
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
