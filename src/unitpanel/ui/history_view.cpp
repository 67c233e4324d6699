/*
 * Draws the last hour of readings as a chart, with temperatures on the left scale, fan speeds on
 * the right and time in minutes before the newest sample along the bottom. The constructor creates
 * every series and axis once. SetHistory then replaces their points, hides sensors without points,
 * sets the temperature range and marks alarms. ApplyPalette recolours all series from the widget's
 * palette whenever it changes. RebuildLegend draws a grid of swatches and names under the chart
 * from the series' current names, pens and visibility. Hovering any series calls ShowValue, which
 * shows the nearest point's value and age.
 */
#include "unitpanel/ui/history_view.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "unitpanel/core/temperature_units.h"
#include "unitpanel/ui/qt_text.h"
#include "unitpanel/ui/state_colours.h"

namespace glacien::unitpanel::ui {

namespace {
// A sample whose temperature equals this value adds no point to that sensor's line.
constexpr int kNoReading = -99;
// The fixed top of the right-hand fan-speed scale, with ticks every 500.
constexpr int kMaximumRpm = 2500;
// Ticks on round numbers: a scale of 70, 43, 16, -11 reads badly.
constexpr int kTemperatureStep = 10;
// SetHistory doubles the tick step until the temperature span holds no more than this many steps.
constexpr int kMostTemperatureTicks = 8;
// Entries per legend row; each entry takes two grid columns, swatch then name.
constexpr int kLegendColumns = 4;
// Line colours that stay apart from each other and from the limit colours; drawn lighter on a
// dark background.
const QColor kSensorColours[] = {QColor(30, 111, 200), QColor(190, 50, 140), QColor(40, 150, 60),
                                 QColor(110, 80, 200), QColor(110, 110, 110)};
const QColor kFrontFan(0, 130, 140);
const QColor kRearFan(140, 90, 40);

// On a dark background the colour is lightened to 160 %, so the line stays visible against it.
QColor ForBackground(const QColor& colour, bool dark) {
  return dark ? colour.lighter(160) : colour;
}

// A short stretch of the series' line, for the legend.
QPixmap Swatch(const QPen& pen, bool marker, const QFont& font) {
  // The pixmap is two text heights wide and one high: a dot of radius h/3 for the alarm marks,
  // otherwise a line at least 2 px wide, so a thin dashed pen still shows.
  const int h = QFontMetrics(font).height();
  QPixmap pixmap(2 * h, h);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (marker) {
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawEllipse(QPointF(h, h / 2.0), h / 3.0, h / 3.0);
  } else {
    QPen wide = pen;
    wide.setWidthF(std::max(2.0, pen.widthF()));
    p.setPen(wide);
    p.drawLine(QPointF(1, h / 2.0), QPointF(2 * h - 1, h / 2.0));
  }
  return pixmap;
}
}  // namespace

// The temperature axis gets its range and tick step only in SetHistory; the time axis stays fixed
// at -60..0 minutes.
HistoryView::HistoryView(QWidget* parent) : QWidget(parent) {
  chart_ = new QChart;
  // The legend is a row of labels under the chart: the chart's own cuts names short.
  chart_->legend()->setVisible(false);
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
  // Every series hangs on the time axis and one value axis, and reports hovering to ShowValue
  // together with itself.
  auto add = [&](QXYSeries* s, const QString& name, QValueAxis* y) {
    s->setName(name);
    chart_->addSeries(s);
    s->attachAxis(time_);
    s->attachAxis(y);
    connect(s, &QXYSeries::hovered, this,
            [this, s](const QPointF& point, bool state) { ShowValue(s, point, state); });
  };
  // Sensor 1 starts as "Evaporator" and the others as "Sensor N"; SetHistory renames them from the
  // lines it is given. Limit series stay unnamed, and ShowValue builds their names.
  for (int i = 0; i < 5; ++i) {
    temps_[i] = new QLineSeries;
    add(temps_[i], i == 0 ? QString("Evaporator") : "Sensor " + QString::number(i + 1),
        temperature_);
    warningLines_[i] = new QLineSeries;
    shutDownLines_[i] = new QLineSeries;
    add(warningLines_[i], QString(), temperature_);
    add(shutDownLines_[i], QString(), temperature_);
  }
  front_ = new QLineSeries;
  rear_ = new QLineSeries;
  add(front_, "Front fan", rpm_);
  add(rear_, "Rear fan", rpm_);
  // The alarm marks share the temperature axis, so SetHistory can place them near the top of that
  // scale.
  alarmMarks_ = new QScatterSeries;
  alarmMarks_->setMarkerSize(7);
  alarmMarks_->setBorderColor(Qt::transparent);
  add(alarmMarks_, "Alarm", temperature_);

  view_ = new QChartView(chart_, this);
  view_->setRenderHint(QPainter::Antialiasing);
  empty_ = new QLabel("No readings yet: the history fills as the unit answers.", this);
  empty_->setAlignment(Qt::AlignCenter);
  legend_ = new QWidget(this);
  legend_->setObjectName("HistoryLegend");
  legendLayout_ = new QGridLayout(legend_);
  legendLayout_->setContentsMargins(6, 0, 6, 4);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(empty_);
  layout->addWidget(view_, 1);
  layout->addWidget(legend_);
  ApplyPalette();
}

// SetHistory stores the unit suffix as this axis title.
QString HistoryView::temperatureUnit() const {
  return temperature_->titleText();
}

QStringList HistoryView::legendNames() const {
  QStringList names;
  // Swatch labels carry only a pixmap and have empty text, so only the name labels are listed.
  for (auto* label : legend_->findChildren<QLabel*>())
    if (!label->text().isEmpty()) names << label->text();
  return names;
}

QLineSeries* HistoryView::temperatureSeries(int sensor) const {
  // `sensor` counts from 1; a sensor hidden by SetHistory because it had no points also gives
  // null.
  if (sensor < 1 || sensor > 5 || !temps_[sensor - 1]->isVisible()) return nullptr;
  return temps_[sensor - 1];
}

QList<QLineSeries*> HistoryView::limitSeries() const {
  QList<QLineSeries*> shown;
  for (int i = 0; i < 5; ++i)
    for (QLineSeries* s : {warningLines_[i], shutDownLines_[i]})
      if (s->isVisible()) shown << s;
  return shown;
}

void HistoryView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) ApplyPalette();
  QWidget::changeEvent(event);
}

// The chart follows the window's palette, so that it reads in a dark theme as in a light one.
void HistoryView::ApplyPalette() {
  const QPalette& p = palette();
  const bool dark = IsDark(p);
  chart_->setBackgroundBrush(p.color(QPalette::Base));
  chart_->setPlotAreaBackgroundVisible(false);
  for (QValueAxis* axis : {time_, temperature_, rpm_}) {
    axis->setLabelsBrush(p.color(QPalette::Text));
    axis->setTitleBrush(p.color(QPalette::Text));
    axis->setLinePenColor(p.color(QPalette::Mid));
    // Both palette cases use Midlight.
    axis->setGridLineColor(p.color(dark ? QPalette::Midlight : QPalette::Midlight));
  }
  for (int i = 0; i < 5; ++i) {
    temps_[i]->setPen(QPen(ForBackground(kSensorColours[i], dark), 2));
    // All warning lines share one pen, as do all shut-down lines, so the legend can take its limit
    // entries from sensor 1's series.
    warningLines_[i]->setPen(
        QPen(ReadableOn(StateColour(colour::kOrange), p.color(QPalette::Base)), 1, Qt::DashLine));
    shutDownLines_[i]->setPen(
        QPen(ReadableOn(StateColour(colour::kRed), p.color(QPalette::Base)), 1, Qt::DashLine));
  }
  // Fans dashed, in colours of their own, so they never pass for a temperature.
  front_->setPen(QPen(ForBackground(kFrontFan, dark), 1.5, Qt::DashLine));
  rear_->setPen(QPen(ForBackground(kRearFan, dark), 1.5, Qt::DashDotLine));
  alarmMarks_->setColor(ReadableOn(StateColour(colour::kRed), p.color(QPalette::Base)));
  // The swatches copy the pens, so the legend is redrawn with the new colours.
  RebuildLegend();
}

void HistoryView::RebuildLegend() {
  // Each old label is deleted together with its layout item before new ones are added.
  while (QLayoutItem* item = legendLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  struct Entry {
    QString name;
    QPen pen;
    bool marker;
  };
  std::vector<Entry> entries;
  // Only visible sensors get an entry; the fans, the two limit kinds and the alarm marks always
  // get one.
  for (QLineSeries* s : temps_)
    if (s->isVisible()) entries.push_back({s->name(), s->pen(), false});
  entries.push_back({front_->name(), front_->pen(), false});
  entries.push_back({rear_->name(), rear_->pen(), false});
  entries.push_back({"Warning limit", warningLines_[0]->pen(), false});
  entries.push_back({"Shut-down limit", shutDownLines_[0]->pen(), false});
  entries.push_back({alarmMarks_->name(), QPen(alarmMarks_->color()), true});
  int at = 0;
  for (const Entry& e : entries) {
    auto* swatch = new QLabel(legend_);
    swatch->setPixmap(Swatch(e.pen, e.marker, font()));
    auto* name = new QLabel(e.name, legend_);
    // Entry k goes to row k/4; for example the sixth entry (k=5) sits in row 1, swatch in column 2
    // and name in column 3.
    legendLayout_->addWidget(swatch, at / kLegendColumns, 2 * (at % kLegendColumns));
    legendLayout_->addWidget(name, at / kLegendColumns, 2 * (at % kLegendColumns) + 1);
    ++at;
  }
  // Only the name columns stretch, so the swatches keep their width.
  for (int c = 0; c < kLegendColumns; ++c) legendLayout_->setColumnStretch(2 * c + 1, 1);
}

void HistoryView::ShowValue(QXYSeries* series, const QPointF& point, bool hovered) {
  // Leaving a series, or hovering one with no points, hides the tooltip; after this `points` is
  // never empty, so `nearest` is valid.
  if (!hovered || series->count() == 0) {
    QToolTip::hideText();
    return;
  }
  // The point nearest in time to the cursor.
  const auto points = series->points();
  const auto nearest = std::min_element(points.begin(), points.end(), [&](auto a, auto b) {
    return std::abs(a.x() - point.x()) < std::abs(b.x() - point.x());
  });
  const bool fan = series == front_ || series == rear_;
  QString name = series->name();
  if (name.isEmpty()) {
    for (int i = 0; i < 5; ++i) {
      // Limit series have no name of their own, so the name comes from their sensor's line.
      if (series == warningLines_[i]) name = temps_[i]->name() + " warning limit";
      if (series == shutDownLines_[i]) name = temps_[i]->name() + " shut-down limit";
    }
  }
  // The alarm marks have no value worth showing, only their time.
  const QString value = series == alarmMarks_ ? QString()
                                              : ": " + QString::number(std::lround(nearest->y())) +
                                                    (fan ? QString(" RPM") : unit_);
  // Points lie at zero or below; x = -12.4 reads "12 min ago" and -0.3 reads "now".
  const int ago = static_cast<int>(std::lround(-nearest->x()));
  QToolTip::showText(
      QCursor::pos(),
      name + value + "\n" + (ago == 0 ? QString("now") : QString::number(ago) + " min ago"), view_);
}

// A fingerprint of the sample count, the newest time, the unit, the alarm count and each line's
// sensor, name and limits decides whether anything is redrawn at all.
void HistoryView::SetHistory(const History& history, const std::vector<HistoryLine>& lines,
                             bool isCelsius) {
  const auto& samples = history.samples();
  const Millis latest = samples.empty() ? Millis(0) : samples.back().at;
  QString drawn = QString("%1 %2 %3 %4")
                      .arg(samples.size())
                      .arg(latest.count())
                      .arg(isCelsius)
                      .arg(history.alarms().size());
  for (const HistoryLine& l : lines)
    drawn += QString(" %1 %2 %3 %4")
                 .arg(l.sensor)
                 .arg(Q(l.name))
                 .arg(l.warningLimit)
                 .arg(l.shutDownLimit);
  if (drawn == drawn_) return;
  drawn_ = drawn;
  // With no samples, only the "No readings yet" label shows.
  empty_->setVisible(samples.empty());
  view_->setVisible(!samples.empty());
  legend_->setVisible(!samples.empty());
  unit_ = Q(TemperatureSuffix(isCelsius));
  if (temperature_->titleText() != unit_) temperature_->setTitleText(unit_);

  // Times are measured from the newest sample, not from the clock; a sample 90 s older than the
  // newest lands at -1.5.
  auto minutesAgo = [&](Millis at) { return (at - latest).count() / 60000.0; };
  auto shown = [&](int celsius) {
    // Fahrenheit values are truncated to whole degrees.
    return isCelsius ? celsius : static_cast<int>(CelsiusToFahrenheit(static_cast<float>(celsius)));
  };
  // Indexed by `sensor` - 1, so each line's sensor must be 1..5; a sensor not among `lines` gets
  // no points and is hidden below.
  std::array<const HistoryLine*, 5> plotted{};
  for (const HistoryLine& line : lines) plotted[line.sensor - 1] = &line;
  // Start inverted, so the first value sets both; if nothing widens them, lo > hi remains and the
  // 0..40 default applies.
  int lo = 1000, hi = -1000;
  bool namesChanged = false;
  for (int i = 0; i < 5; ++i) {
    QList<QPointF> points;
    QList<QPointF> warning, shutDown;
    if (plotted[i] != nullptr) {
      for (const auto& s : samples) {
        if (s.temperatures[i] == kNoReading) continue;  // a sensor without a reading draws nothing
        const int t = shown(s.temperatures[i]);
        points.append(QPointF(minutesAgo(s.at), t));
        lo = std::min(lo, t);
        hi = std::max(hi, t);
      }
      // An empty name leaves the current one in place.
      const QString name = Q(plotted[i]->name);
      if (!name.isEmpty() && temps_[i]->name() != name) {
        temps_[i]->setName(name);
        namesChanged = true;
      }
      if (!points.isEmpty()) {
        // The limit lines reach back to the first point, or at least to -1 minute, so a single
        // sample still shows a level line, not a lone point.
        const double from = std::min(points.front().x(), -1.0);
        for (auto [series, limit] : {std::pair{&warning, plotted[i]->warningLimit},
                                     std::pair{&shutDown, plotted[i]->shutDownLimit}}) {
          *series = {QPointF(from, limit), QPointF(0, limit)};
          lo = std::min(lo, static_cast<int>(limit));
          hi = std::max(hi, static_cast<int>(limit));
        }
      }
    }
    temps_[i]->replace(points);
    warningLines_[i]->replace(warning);
    shutDownLines_[i]->replace(shutDown);
    // A change of visibility changes the legend's entries, so it is rebuilt at the end.
    const bool visible = !points.isEmpty();
    if (temps_[i]->isVisible() != visible) {
      temps_[i]->setVisible(visible);
      namesChanged = true;
    }
    warningLines_[i]->setVisible(visible);
    shutDownLines_[i]->setVisible(visible);
  }
  QList<QPointF> front, rear;
  for (const auto& s : samples) {
    // Fan values of 10000 or more add no point.
    if (s.frontFan < 10000) front.append(QPointF(minutesAgo(s.at), s.frontFan));
    if (s.rearFan < 10000) rear.append(QPointF(minutesAgo(s.at), s.rearFan));
  }
  front_->replace(front);
  rear_->replace(rear);
  if (lo > hi) lo = 0, hi = 40;
  // Rounds down to a multiple of 10, also below zero: 7 gives 0 and -11 gives -20.
  auto roundDown = [](int v) {
    return v >= 0 ? v / kTemperatureStep * kTemperatureStep
                  : -((-v + kTemperatureStep - 1) / kTemperatureStep * kTemperatureStep);
  };
  // A margin of 3 degrees on both sides, then rounding out to the step: lo 21 and hi 68 give
  // 10..80, seven steps of 10. A span of 120 would be twelve steps, so the step becomes 20.
  const int bottom = roundDown(lo - 3);
  const int top = roundDown(hi + 3 + kTemperatureStep - 1);
  int step = kTemperatureStep;
  while ((top - bottom) / step > kMostTemperatureTicks) step *= 2;
  temperature_->setTickInterval(step);
  temperature_->setRange(bottom, top);
  // Every pass that found an alarm, and every alarm record, along the top of the chart.
  QList<QPointF> marks;
  // One fortieth of the span below the top: for 10..80 the marks sit at 78.25.
  const double markAt = top - (top - bottom) / 40.0;
  // Alarm records older than the plotted hour get negative times below -60 and fall off the fixed
  // time axis.
  for (const auto& s : samples)
    if (s.alarm) marks.append(QPointF(minutesAgo(s.at), markAt));
  for (Millis at : history.alarms()) marks.append(QPointF(minutesAgo(at), markAt));
  alarmMarks_->replace(marks);
  plotted_ = static_cast<int>(samples.size());
  alarms_ = static_cast<int>(marks.size());
  // Names and visibility alone decide the rebuild; ApplyPalette rebuilds the legend on its own.
  if (namesChanged) RebuildLegend();
}

}  // namespace glacien::unitpanel::ui
