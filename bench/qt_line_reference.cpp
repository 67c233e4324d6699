// The reference for "start to first status line": a QtCore program that prints one line from its
// event loop and ends.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTimer::singleShot(0, [] {
    std::printf("ready\n");
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return app.exec();
}
