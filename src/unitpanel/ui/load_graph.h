#pragma once

#include <QWidget>

#include <deque>

namespace glacien::unitpanel::ui {

// The CPU load graph: scrolls one step per measurement and plots the load on a grid, in the
// theme's colours.
class LoadGraph final : public QWidget {
 public:
  explicit LoadGraph(QWidget* parent = nullptr);
  void SetPoints(const std::deque<int>& points);
  QSize sizeHint() const override { return {95, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::deque<int> points_;
};

}  // namespace glacien::unitpanel::ui
