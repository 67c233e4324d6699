#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace glacien::unitpanel::ui {

// Where the frames of the main window and a second window go so that both stay whole on the
// screen, side by side: the second to the right of the main one, else to its left, else the
// main one moves over to make room; below it when the two are wider than the screen. Clamped to
// the screen, so that no title bar is above the top.
struct Placement {
  QPoint main;
  QPoint other;
};

inline Placement PlaceBeside(const QRect& mainFrame, const QSize& otherFrame, const QRect& screen,
                             int gap = 12) {
  Placement p{mainFrame.topLeft(), {}};
  const int screenEnd = screen.right() + 1;
  if (mainFrame.right() + 1 + gap + otherFrame.width() <= screenEnd) {
    p.other = QPoint(mainFrame.right() + 1 + gap, mainFrame.top());
  } else if (mainFrame.left() - gap - otherFrame.width() >= screen.left()) {
    p.other = QPoint(mainFrame.left() - gap - otherFrame.width(), mainFrame.top());
  } else if (mainFrame.width() + gap + otherFrame.width() <= screen.width()) {
    p.main.setX(screenEnd - otherFrame.width() - gap - mainFrame.width());
    p.other = QPoint(screenEnd - otherFrame.width(), mainFrame.top());
  } else {
    p.other = QPoint(mainFrame.left(), mainFrame.bottom() + 1 + gap);
  }
  auto clamp = [&](QPoint at, QSize size) {
    const int maxX = std::max(screen.left(), screenEnd - size.width());
    const int maxY = std::max(screen.top(), screen.bottom() + 1 - size.height());
    return QPoint(std::clamp(at.x(), screen.left(), maxX), std::clamp(at.y(), screen.top(), maxY));
  };
  p.main = clamp(p.main, mainFrame.size());
  p.other = clamp(p.other, otherFrame);
  return p;
}

}  // namespace glacien::unitpanel::ui
