/*
 * Draws CPU load as dots on a scrolling grid: SetPoints stores a copy and asks for a repaint only
 * when the values change. paintEvent draws the newest value at the right edge, older ones
 * leftward, in palette colours.
 */
#include "unitpanel/ui/load_graph.h"

#include <QPainter>

#include <algorithm>

#include "unitpanel/ui/state_colours.h"

namespace glacien::unitpanel::ui {

namespace {
constexpr int kGridSize = 7;
// Horizontal pixels between consecutive points.
constexpr int kStep = 2;
}  // namespace

LoadGraph::LoadGraph(QWidget* parent) : QWidget(parent) {
  setMinimumSize(95, 28);
  setAccessibleName("CPU load graph");
}

void LoadGraph::SetPoints(const std::deque<int>& points) {
  if (points == points_) return;
  points_ = points;
  update();
}

void LoadGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& colours = palette();
  const QColor base = colours.color(QPalette::Base);
  p.fillRect(rect(), base);
  // Falls back to Mid when Midlight equals the background, so the grid stays visible.
  p.setPen(colours.color(QPalette::Midlight) == base ? colours.color(QPalette::Mid)
                                                     : colours.color(QPalette::Midlight));
  // The vertical lines shift 2 px per point, modulo 7: for example 10 points give an offset of 6.
  const int scroll = static_cast<int>(points_.size() * kStep) % kGridSize;
  for (int x = width() - scroll; x >= 0; x -= kGridSize) p.drawLine(x, 0, x, height());
  for (int y = height() - 1; y >= 0; y -= kGridSize) p.drawLine(0, y, width(), y);
  p.setPen(QPen(ReadableOn(colours.color(QPalette::Highlight), base, 3.0), 2));
  int x = width() - 2;
  for (auto it = points_.rbegin(); it != points_.rend() && x >= 0; ++it, x -= kStep) {
    const int load = std::clamp(*it, 0, 100);
    // Load 0..100 maps from height-2 up to 2; at a height of 28, 50 % lands at y = 14.
    p.drawPoint(x, height() - 2 - (height() - 4) * load / 100);
  }
}

}  // namespace glacien::unitpanel::ui
