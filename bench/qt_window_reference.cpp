// The reference for "window mapped" and "window RSS": a trivial Qt Widgets window that stays
// open until it is told to end.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel window("reference");
  window.setWindowTitle(argc > 1 ? argv[1] : "Qt reference window");
  window.resize(300, 200);
  window.show();
  return app.exec();
}
