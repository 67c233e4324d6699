#pragma once

#include <QWidget>

#include <array>
#include <string>

#include "unitpanel/core/history.h"

class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QLabel;

namespace glacien::unitpanel::ui {

// The last hour: the five temperatures and both fan speeds, with the alarm records marked.
class HistoryView final : public QWidget {
 public:
  explicit HistoryView(QWidget* parent = nullptr);
  void SetHistory(const History& history, bool isCelsius);
  // Legend names of sensors 2 to 5 (sensor 1 is the evaporator); an empty name keeps "Sensor N".
  void SetSensorNames(const std::array<std::string, 5>& names);
  int plottedSamples() const { return plotted_; }
  int plottedAlarms() const { return alarms_; }

 private:
  QChartView* view_;
  QChart* chart_;
  std::array<QLineSeries*, 5> temps_{};
  QLineSeries *front_ = nullptr, *rear_ = nullptr;
  QScatterSeries* alarmMarks_ = nullptr;
  QValueAxis *time_ = nullptr, *temperature_ = nullptr, *rpm_ = nullptr;
  QLabel* empty_ = nullptr;
  int plotted_ = 0;
  int alarms_ = 0;
  size_t lastCount_ = static_cast<size_t>(-1);
  Millis lastAt_{-1};
  bool lastCelsius_ = true;
};

}  // namespace glacien::unitpanel::ui
