#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "unitpanel/core/history.h"

class QChart;
class QChartView;
class QGridLayout;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QLabel;
class QXYSeries;

namespace glacien::unitpanel::ui {

// The last hour: the temperatures of the fitted sensors with their warning and shut-down limits,
// both fan speeds, and every pass that found an alarm. Hovering a line shows its value.
class HistoryView final : public QWidget {
 public:
  explicit HistoryView(QWidget* parent = nullptr);
  void SetHistory(const History& history, const std::vector<HistoryLine>& lines, bool isCelsius);
  int plottedSamples() const { return plotted_; }
  int plottedAlarms() const { return alarms_; }
  // What the temperature scale is in ("°C" or "°F").
  QString temperatureUnit() const;
  // The names in the legend, in order.
  QStringList legendNames() const;
  // The series drawn for sensor `sensor` (1..5), or null when it is not plotted.
  QLineSeries* temperatureSeries(int sensor) const;
  QList<QLineSeries*> limitSeries() const;
  QChart* chart() const { return chart_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void ApplyPalette();
  void RebuildLegend();
  void ShowValue(QXYSeries* series, const QPointF& point, bool hovered);

  QChartView* view_;
  QChart* chart_;
  std::array<QLineSeries*, 5> temps_{};
  // Warning and shut-down limit of each sensor, as level lines.
  std::array<QLineSeries*, 5> warningLines_{}, shutDownLines_{};
  QLineSeries *front_ = nullptr, *rear_ = nullptr;
  QScatterSeries* alarmMarks_ = nullptr;
  QValueAxis *time_ = nullptr, *temperature_ = nullptr, *rpm_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* legend_ = nullptr;
  QGridLayout* legendLayout_ = nullptr;
  int plotted_ = 0;
  int alarms_ = 0;
  QString unit_;
  // What was drawn last, so that a redraw with nothing new costs nothing.
  QString drawn_;
};

}  // namespace glacien::unitpanel::ui
