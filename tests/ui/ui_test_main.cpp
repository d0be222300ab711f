// The window-layer tests run inside one application object on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/window_test_env.h"

int main(int argc, char** argv) {
  // Test discovery runs this without the test environment.
  vantorel::testing::prepare_window_tests();
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
