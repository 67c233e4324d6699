#include "unitpanel/ui/history_view.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel::ui {

namespace {
constexpr int kNoReading = -99;
constexpr int kMaximumRpm = 2500;
// Ticks on round numbers: a scale of 70, 43, 16, -11 reads badly.
constexpr int kTemperatureStep = 10;
constexpr int kMostTemperatureTicks = 8;
const QColor kSensorColours[] = {QColor(30, 111, 200), QColor(230, 120, 20), QColor(40, 160, 60),
                                 QColor(150, 60, 180), QColor(120, 120, 120)};
}  // namespace

HistoryView::HistoryView(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  chart_->legend()->setAlignment(Qt::AlignBottom);
  chart_->setMargins(QMargins(2, 2, 2, 2));
  time_ = new QValueAxis;
  time_->setRange(-60, 0);
  time_->setTitleText("minutes");
  time_->setLabelFormat("%d");
  time_->setTickCount(5);
  temperature_ = new QValueAxis;
  temperature_->setLabelFormat("%d");
  temperature_->setTickType(QValueAxis::TicksDynamic);
  temperature_->setTickAnchor(0);
  rpm_ = new QValueAxis;
  rpm_->setRange(0, kMaximumRpm);
  rpm_->setLabelFormat("%d");
  rpm_->setTitleText("RPM");
  rpm_->setTickType(QValueAxis::TicksDynamic);
  rpm_->setTickAnchor(0);
  rpm_->setTickInterval(500);
  // One grid is enough; the right-hand scale only labels it.
  rpm_->setGridLineVisible(false);
  chart_->addAxis(time_, Qt::AlignBottom);
  chart_->addAxis(temperature_, Qt::AlignLeft);
  chart_->addAxis(rpm_, Qt::AlignRight);
  auto add = [&](QXYSeries* s, const QString& name, QValueAxis* y) {
    s->setName(name);
    chart_->addSeries(s);
    s->attachAxis(time_);
    s->attachAxis(y);
  };
  for (int i = 0; i < 5; ++i) {
    temps_[i] = new QLineSeries;
    temps_[i]->setColor(kSensorColours[i]);
    add(temps_[i], i == 0 ? QString("Evaporator") : "Sensor " + QString::number(i + 1),
        temperature_);
  }
  front_ = new QLineSeries;
  rear_ = new QLineSeries;
  // Fans dashed, in colours of their own, so they never pass for a temperature.
  front_->setPen(QPen(QColor(0, 130, 140), 1.5, Qt::DashLine));
  rear_->setPen(QPen(QColor(120, 70, 30), 1.5, Qt::DashDotLine));
  add(front_, "Front fan", rpm_);
  add(rear_, "Rear fan", rpm_);
  alarmMarks_ = new QScatterSeries;
  alarmMarks_->setMarkerSize(9);
  alarmMarks_->setColor(Qt::red);
  add(alarmMarks_, "Alarm", temperature_);

  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  empty_ = new QLabel("No readings yet: the history fills as the unit answers.", this);
  empty_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(empty_);
  layout->addWidget(view_);
}

void HistoryView::SetSensorNames(const std::array<std::string, 5>& names) {
  for (int i = 1; i < 5; ++i) {
    const QString name = names[i].empty() ? "Sensor " + QString::number(i + 1)
                                          : QString::fromLatin1(names[i].c_str());
    if (temps_[i]->name() != name) temps_[i]->setName(name);
  }
}

void HistoryView::SetHistory(const History& history, bool isCelsius) {
  const auto& samples = history.samples();
  const Millis latest = samples.empty() ? Millis(0) : samples.back().at;
  if (samples.size() == lastCount_ && latest == lastAt_ && isCelsius == lastCelsius_ &&
      static_cast<int>(history.alarms().size()) == alarms_)
    return;
  lastCount_ = samples.size();
  lastAt_ = latest;
  lastCelsius_ = isCelsius;
  empty_->setVisible(samples.empty());
  view_->setVisible(!samples.empty());
  temperature_->setTitleText(isCelsius ? "\u00B0C" : "\u00B0F");

  auto minutesAgo = [&](Millis at) { return (at - latest).count() / 60000.0; };
  auto shown = [&](int celsius) {
    return isCelsius ? celsius : static_cast<int>(CelsiusToFahrenheit(static_cast<float>(celsius)));
  };
  int lo = 1000, hi = -1000;
  for (int i = 0; i < 5; ++i) {
    QList<QPointF> points;
    for (const auto& s : samples) {
      if (s.temperatures[i] == kNoReading) continue;  // a sensor without a reading draws nothing
      const int t = shown(s.temperatures[i]);
      points.append(QPointF(minutesAgo(s.at), t));
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    temps_[i]->replace(points);
    temps_[i]->setVisible(!points.isEmpty());
  }
  QList<QPointF> front, rear;
  for (const auto& s : samples) {
    if (s.frontFan < 10000) front.append(QPointF(minutesAgo(s.at), s.frontFan));
    if (s.rearFan < 10000) rear.append(QPointF(minutesAgo(s.at), s.rearFan));
  }
  front_->replace(front);
  rear_->replace(rear);
  if (lo > hi) lo = 0, hi = 40;
  auto roundDown = [](int v) {
    return v >= 0 ? v / kTemperatureStep * kTemperatureStep
                  : -((-v + kTemperatureStep - 1) / kTemperatureStep * kTemperatureStep);
  };
  const int bottom = roundDown(lo - 3);
  const int top = roundDown(hi + 3 + kTemperatureStep - 1);
  int step = kTemperatureStep;
  while ((top - bottom) / step > kMostTemperatureTicks) step *= 2;
  temperature_->setTickInterval(step);
  temperature_->setRange(bottom, top);
  QList<QPointF> marks;
  for (Millis at : history.alarms()) marks.append(QPointF(minutesAgo(at), hi + 3));
  alarmMarks_->replace(marks);
  plotted_ = static_cast<int>(samples.size());
  alarms_ = static_cast<int>(history.alarms().size());
}

}  // namespace glacien::unitpanel::ui
