#pragma once

#include <QCoreApplication>

namespace glacien::testing {

// Qt's bus, process and sound classes want an application object; one for the whole test run.
inline QCoreApplication& QtApp() {
  static int argc = 1;
  static char name[] = "platform_system_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

}  // namespace glacien::testing
