#include "unitpanel/ui/load_graph.h"

#include <QPainter>

namespace glacien::unitpanel::ui {

namespace {
constexpr int kGridSize = 7;
constexpr int kStep = 2;
}  // namespace

LoadGraph::LoadGraph(QWidget* parent) : QWidget(parent) {
  setMinimumSize(95, 28);
  setAccessibleName("CPU load graph");
}

void LoadGraph::SetPoints(const std::deque<int>& points) {
  points_ = points;
  update();
}

void LoadGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setPen(QColor(0, 96, 0));
  const int scroll = static_cast<int>(points_.size() * kStep) % kGridSize;
  for (int x = width() - scroll; x >= 0; x -= kGridSize) p.drawLine(x, 0, x, height());
  for (int y = height() - 1; y >= 0; y -= kGridSize) p.drawLine(0, y, width(), y);
  p.setPen(QPen(QColor(0, 255, 0), 2));  // lime
  int x = width() - 2;
  for (auto it = points_.rbegin(); it != points_.rend() && x >= 0; ++it, x -= kStep) {
    const int load = std::clamp(*it, 0, 100);
    p.drawPoint(x, height() - 2 - (height() - 4) * load / 100);
  }
}

}  // namespace glacien::unitpanel::ui
