// The GUI tests' entry point: widgets need a QApplication before the first test builds one.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Run straight from the build folder (or listed by CTest) the tests still need no screen, and
  // a help key pressed in a test must never open a browser.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("GLACIEN_NO_EXTERNAL_VIEWER", "1");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
