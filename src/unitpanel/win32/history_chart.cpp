/*
 * Turns the recorded history into a pixel layout and paints it with GDI, and also draws the small
 * CPU load graph. LayOutHistory does all the arithmetic once: it picks the temperature scale, maps
 * each sample to a point, splits lines into runs at gaps, and adds limit lines and alarm marks.
 * DrawHistory only paints a finished HistoryChart, so a repaint costs no layout work. The plot
 * rectangle and the scale chosen by LayOutHistory must be the ones DrawHistory uses for its grid,
 * or the lines and labels drift apart. DrawLoadGraph stands apart and paints straight from a deque
 * of load percentages.
 */
#include "unitpanel/win32/history_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "common/win32/wide_text.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/win32/controls.h"

namespace glacien::unitpanel::win32 {

namespace {
// A temperature equal to this marks a sensor that gave no reading in that sample; such entries are
// skipped for both the scale and the lines.
constexpr int kNoReading = -99;
// Any fan speed at or above this counts as no reading, so that sample leaves a gap in the fan
// line.
constexpr int kNoFan = 10000;
// Ticks on round numbers: a scale of 70, 43, 16, -11 reads badly.
constexpr int kTemperatureStep = 10;
// The tick step doubles until the scale has at most this many intervals. For example, 0 to 120
// gives 12 steps of 10, so the step becomes 20 and there are 6.
constexpr int kMostTemperatureTicks = 8;
// Line colours that stay apart from each other and from the limit colours.
constexpr COLORREF kSensorColours[] = {RGB(30, 111, 200), RGB(190, 50, 140), RGB(40, 150, 60),
                                       RGB(110, 80, 200), RGB(110, 110, 110)};
constexpr COLORREF kFrontFan = RGB(0, 130, 140);
constexpr COLORREF kRearFan = RGB(140, 90, 40);
// Room for the scales' labels around the plot, and for the legend under it.
constexpr int kLeft = 44, kRight = 48, kTop = 10, kBottom = 34, kLegend = 44;

// Rounds toward minus infinity to a multiple of the step, so 37 gives 30 and -11 gives -20.
// Integer division alone would turn -11 into -10.
int RoundDown(int v) {
  return v >= 0 ? v / kTemperatureStep * kTemperatureStep
                : -((-v + kTemperatureStep - 1) / kTemperatureStep * kTemperatureStep);
}

// Sets the alignment on the DC for this one call, so each label states its own anchor instead of
// inheriting the previous one.
void Text(HDC dc, int x, int y, const std::string& text, UINT align) {
  SetTextAlign(dc, align);
  const std::wstring wide = Widen(text);
  TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}
}  // namespace

// The plot rectangle is set even when there are no samples, so an empty chart still has a valid
// layout. All x positions are measured back from the newest sample, not from the clock.
HistoryChart LayOutHistory(const History& history, const std::vector<HistoryLine>& lines,
                           bool isCelsius, RECT area) {
  HistoryChart chart;
  const auto& samples = history.samples();
  chart.empty = samples.empty();
  chart.unit = TemperatureSuffix(isCelsius);
  chart.plot = {area.left + kLeft, area.top + kTop, area.right - kRight,
                area.bottom - kBottom - kLegend};
  if (chart.empty) return chart;
  const Millis latest = samples.back().at;
  auto shown = [&](int celsius) {
    // Readings are converted to Fahrenheit here when needed, so the scale and the points share one
    // unit. The limits are used as stored.
    return isCelsius ? celsius : static_cast<int>(CelsiusToFahrenheit(static_cast<float>(celsius)));
  };

  // The scale takes in every reading and every limit drawn.
  int lo = 1000, hi = -1000;
  // Indexed by sensor number minus one, so HistoryLine::sensor must lie between 1 and 5. If two
  // lines name the same sensor, the later one wins.
  std::array<const HistoryLine*, 5> plotted{};
  for (const HistoryLine& line : lines) plotted[static_cast<size_t>(line.sensor - 1)] = &line;
  for (size_t i = 0; i < 5; ++i) {
    if (plotted[i] == nullptr) continue;
    bool any = false;
    for (const auto& s : samples) {
      if (s.temperatures[i] == kNoReading) continue;
      lo = std::min(lo, shown(s.temperatures[i]));
      hi = std::max(hi, shown(s.temperatures[i]));
      any = true;
    }
    // A sensor with no reading in the whole history adds neither its readings nor its limits, so
    // its limits cannot stretch the scale.
    if (!any) continue;
    for (int32_t limit : {plotted[i]->warningLimit, plotted[i]->shutDownLimit}) {
      lo = std::min(lo, static_cast<int>(limit));
      hi = std::max(hi, static_cast<int>(limit));
    }
  }
  // Nothing was plotted, so a default span of 0 to 40 is used.
  if (lo > hi) lo = 0, hi = 40;
  // Three degrees of margin on each side, rounded outward. For example, lo 18 and hi 57 give a
  // bottom of 10 and a top of RoundDown(69) = 60.
  chart.bottom = RoundDown(lo - 3);
  // Adding step-1 before rounding down rounds hi+3 up to the next multiple of the step.
  chart.top = RoundDown(hi + 3 + kTemperatureStep - 1);
  chart.step = kTemperatureStep;
  while ((chart.top - chart.bottom) / chart.step > kMostTemperatureTicks) chart.step *= 2;

  const RECT& p = chart.plot;
  auto x = [&](Millis at) {
    // Minutes before the newest sample, clamped at -60 so older samples pile up on the left edge.
    // A sample 30 minutes old maps to the middle of the plot.
    const double minutes = std::max(-60.0, (at - latest).count() / 60000.0);
    return p.left + static_cast<LONG>(std::lround((minutes + 60.0) / 60.0 * (p.right - p.left)));
  };
  auto y = [&](double value, double from, double to) {
    // Maps from to the bottom edge and to to the top edge. It divides by to-from, which the scale
    // keeps above zero.
    return p.bottom -
           static_cast<LONG>(std::lround((value - from) / (to - from) * (p.bottom - p.top)));
  };
  auto yTemperature = [&](int t) { return y(t, chart.bottom, chart.top); };
  // Fan speeds use their own scale, from 0 at the bottom to maximumRpm (2500 by default) at the
  // top, drawn against the right-hand labels.
  auto yRpm = [&](int rpm) { return y(rpm, 0, chart.maximumRpm); };

  // A run ends where the value is missing or the samples are too far apart.
  auto runsOf = [&](auto valueAt, auto toY) {
    std::vector<std::vector<POINT>> runs;
    // Points into samples, which stays unchanged during the loop. It is reset to null after a
    // missing value, so the next value starts a new run.
    const History::Sample* previous = nullptr;
    for (const auto& s : samples) {
      const auto value = valueAt(s);
      if (!value) {
        previous = nullptr;
        continue;
      }
      // A new run starts at the first value, after a missing value, or when more than kHistoryGap
      // passed since the previous sample.
      if (previous == nullptr || s.at - previous->at > kHistoryGap) runs.emplace_back();
      runs.back().push_back({x(s.at), toY(*value)});
      previous = &s;
    }
    return runs;
  };
  const COLORREF base = GetSysColor(COLOR_WINDOW);
  const COLORREF warning = ReadableOn(Native(colour::kOrange), base);
  const COLORREF shutDown = ReadableOn(Native(colour::kRed), base);
  std::vector<ChartLine> limits;
  for (size_t i = 0; i < 5; ++i) {
    if (plotted[i] == nullptr) continue;
    // Sensors without a name are labelled by their number, so every temperature line appears in
    // the legend.
    ChartLine line{plotted[i]->name.empty() ? "Sensor " + std::to_string(i + 1) : plotted[i]->name,
                   kSensorColours[i], 2, PS_SOLID,
                   runsOf(
                       [&](const History::Sample& s) -> std::optional<int> {
                         if (s.temperatures[i] == kNoReading) return std::nullopt;
                         return shown(s.temperatures[i]);
                       },
                       yTemperature)};
    // A sensor with no plotted points gets neither a line nor limit lines.
    if (line.runs.empty()) continue;
    // The limit lines start where the sensor's data starts, but at least one minute before the
    // newest sample, so a fresh sensor's limits stay visible.
    const LONG from = std::min(line.runs.front().front().x, x(latest - Millis(60000)));
    for (const auto& [limit, colour] : {std::pair{plotted[i]->warningLimit, warning},
                                        std::pair{plotted[i]->shutDownLimit, shutDown}}) {
      const LONG at = yTemperature(static_cast<int>(limit));
      // Limit lines have an empty name, so the legend skips them; DrawHistory adds one shared
      // entry for each kind of limit instead.
      limits.push_back({"", colour, 1, PS_DASH, {{{from, at}, {p.right, at}}}});
    }
    chart.lines.push_back(std::move(line));
  }
  // The limits go after every sensor line, so they are painted over the temperature curves.
  chart.lines.insert(chart.lines.end(), limits.begin(), limits.end());
  // Fans dashed, in colours of their own, so they never pass for a temperature.
  chart.lines.push_back({"Front fan", kFrontFan, 1, PS_DASH,
                         runsOf(
                             [](const History::Sample& s) -> std::optional<int> {
                               if (s.frontFan >= kNoFan) return std::nullopt;
                               return s.frontFan;
                             },
                             yRpm)});
  chart.lines.push_back({"Rear fan", kRearFan, 1, PS_DASHDOT,
                         runsOf(
                             [](const History::Sample& s) -> std::optional<int> {
                               if (s.rearFan >= kNoFan) return std::nullopt;
                               return s.rearFan;
                             },
                             yRpm)});
  // Every pass that found an alarm, and every alarm record, along the top of the plot.
  for (const auto& s : samples)
    if (s.alarm) chart.alarms.push_back({x(s.at), p.top + 4});
  // Alarm records are marked at their own times even when no sample matches them, so a mark can
  // appear twice at nearly the same x.
  for (Millis at : history.alarms()) chart.alarms.push_back({x(at), p.top + 4});
  return chart;
}

// Paints a chart made by LayOutHistory for the same area. The font is selected for all labels and
// restored before returning.
void DrawHistory(HDC dc, RECT area, const HistoryChart& chart, HFONT font) {
  const COLORREF base = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
  FillRect(dc, &area, BrushOf(base));
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  // With no samples, only a centred message is drawn, with no grid or axes.
  if (chart.empty) {
    RECT r = area;
    const std::wstring message = L"No readings yet: the history fills as the unit answers.";
    DrawTextW(dc, message.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    return;
  }
  const RECT& p = chart.plot;
  HPEN grid = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT));
  HPEN axis = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  // The temperature scale on the left, the fan speeds on the right, minutes along the bottom.
  for (int t = chart.bottom; t <= chart.top; t += chart.step) {
    // The same mapping as yTemperature in LayOutHistory, done in integers, so each grid line meets
    // the curve values it labels.
    const int y = p.bottom - (t - chart.bottom) * (p.bottom - p.top) / (chart.top - chart.bottom);
    MoveToEx(dc, p.left, y, nullptr);
    LineTo(dc, p.right, y);
    Text(dc, p.left - 4, y - 7, std::to_string(t), TA_RIGHT | TA_TOP);
  }
  for (int rpm = 0; rpm <= chart.maximumRpm; rpm += 500) {
    // Right-hand labels every 500 rpm from 0 to maximumRpm, on the scale used by yRpm.
    const int y = p.bottom - rpm * (p.bottom - p.top) / chart.maximumRpm;
    Text(dc, p.right + 4, y - 7, std::to_string(rpm), TA_LEFT | TA_TOP);
  }
  for (int minutes = -60; minutes <= 0; minutes += 15) {
    // Vertical grid lines every 15 minutes, from -60 at the left edge to 0, the newest sample, at
    // the right.
    const int x = p.left + (minutes + 60) * (p.right - p.left) / 60;
    MoveToEx(dc, x, p.top, nullptr);
    LineTo(dc, x, p.bottom);
    Text(dc, x, p.bottom + 3, std::to_string(minutes), TA_CENTER | TA_TOP);
  }
  Text(dc, p.left - 4, p.top - 8, chart.unit, TA_RIGHT | TA_TOP);
  Text(dc, p.right + 4, p.bottom + 3, "RPM", TA_LEFT | TA_TOP);
  Text(dc, (p.left + p.right) / 2, p.bottom + 17, "minutes", TA_CENTER | TA_TOP);
  SelectObject(dc, axis);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  // Right and bottom get +1 because Rectangle excludes them, so the frame lies on p.right and
  // p.bottom.
  Rectangle(dc, p.left, p.top, p.right + 1, p.bottom + 1);

  // Clipping to the plot keeps line ends and alarm dots from painting over the scale labels.
  const HRGN clip = CreateRectRgn(p.left, p.top, p.right + 1, p.bottom + 1);
  SelectClipRgn(dc, clip);
  for (const ChartLine& line : chart.lines) {
    // GDI draws dashed pens wider than one pixel as solid lines, so only solid lines keep their
    // width.
    HPEN pen = CreatePen(line.style, line.style == PS_SOLID ? line.width : 1, line.colour);
    SelectObject(dc, pen);
    for (const auto& run : line.runs) {
      if (run.size() == 1) {
        // A lone reading between two gaps: a dot.
        SetPixel(dc, run[0].x, run[0].y, line.colour);
        SetPixel(dc, run[0].x + 1, run[0].y, line.colour);
      } else {
        Polyline(dc, run.data(), static_cast<int>(run.size()));
      }
    }
    // The pen is deselected before it is deleted, because GDI does not delete an object still
    // selected into a DC.
    SelectObject(dc, axis);
    DeleteObject(pen);
  }
  const COLORREF alarm = ReadableOn(Native(colour::kRed), base);
  SelectObject(dc, BrushOf(alarm));
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Seven-pixel dots with no outline, drawn last so they sit above every line.
  for (const POINT& a : chart.alarms) Ellipse(dc, a.x - 3, a.y - 3, a.x + 4, a.y + 4);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);

  // The legend: a stretch of each line and its name, four to a row.
  struct Entry {
    std::string name;
    COLORREF colour;
    int style;
  };
  std::vector<Entry> entries;
  for (const ChartLine& line : chart.lines)
    if (!line.name.empty()) entries.push_back({line.name, line.colour, line.style});
  entries.push_back({"Warning limit", ReadableOn(Native(colour::kOrange), base), PS_DASH});
  entries.push_back({"Shut-down limit", ReadableOn(Native(colour::kRed), base), PS_DASH});
  // Four columns across the area, with 8 pixels of margin on each side. Rows are 18 pixels apart
  // inside the kLegend strip, so two rows fit.
  const int column = (area.right - area.left - 16) / 4;
  for (size_t k = 0; k < entries.size(); ++k) {
    const int x = area.left + 8 + static_cast<int>(k % 4) * column;
    const int y = area.bottom - kLegend + 4 + static_cast<int>(k / 4) * 18;
    HPEN pen = CreatePen(entries[k].style, entries[k].style == PS_SOLID ? 2 : 1, entries[k].colour);
    SelectObject(dc, pen);
    MoveToEx(dc, x, y + 8, nullptr);
    LineTo(dc, x + 22, y + 8);
    SelectObject(dc, axis);
    DeleteObject(pen);
    Text(dc, x + 28, y, entries[k].name, TA_LEFT | TA_TOP);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  DeleteObject(grid);
  DeleteObject(axis);
}

// The points are load percentages, newest last. Each one is a 2x2 dot, 2 pixels left of the next
// newer one.
void DrawLoadGraph(HDC dc, RECT area, const std::deque<int>& points) {
  constexpr int kGridSize = 7, kStep = 2;
  const COLORREF base = GetSysColor(COLOR_WINDOW);
  FillRect(dc, &area, BrushOf(base));
  // If the light 3D colour matches the background, the shadow colour is used so the grid stays
  // visible.
  HPEN grid = CreatePen(PS_SOLID, 1,
                        GetSysColor(COLOR_3DLIGHT) == base ? GetSysColor(COLOR_3DSHADOW)
                                                           : GetSysColor(COLOR_3DLIGHT));
  HGDIOBJ old = SelectObject(dc, grid);
  const int width = area.right - area.left, height = area.bottom - area.top;
  // The grid scrolls with the points.
  const int scroll = static_cast<int>(points.size() * kStep) % kGridSize;
  for (int x = width - scroll; x >= 0; x -= kGridSize) {
    MoveToEx(dc, area.left + x, area.top, nullptr);
    LineTo(dc, area.left + x, area.bottom);
  }
  for (int y = height - 1; y >= 0; y -= kGridSize) {
    MoveToEx(dc, area.left, area.top + y, nullptr);
    LineTo(dc, area.right, area.top + y);
  }
  const COLORREF line = ReadableOn(GetSysColor(COLOR_HIGHLIGHT), base);
  int x = width - 2;
  // Walks from the newest point leftwards and stops at the left edge, so older points that do not
  // fit are not drawn.
  for (auto it = points.rbegin(); it != points.rend() && x >= 0; ++it, x -= kStep) {
    const int load = std::clamp(*it, 0, 100);
    // A 2-pixel margin at the top and bottom. With height 24 and load 50, y = 22 - 20*50/100 = 12.
    const int y = height - 2 - (height - 4) * load / 100;
    for (int dx = 0; dx < 2; ++dx)
      for (int dy = 0; dy < 2; ++dy) SetPixel(dc, area.left + x + dx, area.top + y + dy, line);
  }
  SelectObject(dc, old);
  DeleteObject(grid);
}

}  // namespace glacien::unitpanel::win32
