#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

namespace glacien::unitpanel::ui {

// Where a second window's frame goes so that both windows stay whole on the screen: to the
// right of the main window's frame, else to its left, else below it; clamped to the screen, so
// that its title bar is never above the top.
inline QPoint BesidePosition(const QRect& mainFrame, const QSize& otherFrame, const QRect& screen,
                             int gap = 12) {
  QPoint at(mainFrame.right() + 1 + gap, mainFrame.top());
  if (at.x() + otherFrame.width() > screen.right() + 1) {
    at.setX(mainFrame.left() - gap - otherFrame.width());
    if (at.x() < screen.left()) at = QPoint(mainFrame.left(), mainFrame.bottom() + 1 + gap);
  }
  const int maxX = std::max(screen.left(), screen.right() + 1 - otherFrame.width());
  const int maxY = std::max(screen.top(), screen.bottom() + 1 - otherFrame.height());
  return {std::clamp(at.x(), screen.left(), maxX), std::clamp(at.y(), screen.top(), maxY)};
}

}  // namespace glacien::unitpanel::ui
