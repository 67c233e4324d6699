#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "unitpanel/core/history.h"

namespace glacien::unitpanel::win32 {

// The History page's chart in pixels, worked out apart from the drawing: the last hour of the
// fitted sensors' temperatures with their limits, both fan speeds and the alarm marks.
struct ChartLine {
  std::string name;  // empty: not in the legend
  COLORREF colour = 0;
  int width = 1;
  int style = PS_SOLID;
  // Each run is drawn as one line; a sensor without a reading, or a stretch of time without
  // samples, leaves a gap between two runs.
  std::vector<std::vector<POINT>> runs;
};

struct HistoryChart {
  bool empty = true;                    // no samples yet
  RECT plot{};                          // the plotting area
  std::string unit;                     // "°C" or "°F"
  int bottom = 0, top = 40, step = 10;  // the temperature scale, in the unit shown
  int maximumRpm = 2500;
  std::vector<ChartLine> lines;
  std::vector<POINT> alarms;
};

// Samples further apart than this are not joined: the unit did not answer in between.
inline constexpr Millis kHistoryGap{15000};

HistoryChart LayOutHistory(const History& history, const std::vector<HistoryLine>& lines,
                           bool isCelsius, RECT area);
void DrawHistory(HDC dc, RECT area, const HistoryChart& chart, HFONT font);
// The CPU load of the last minutes, newest at the right.
void DrawLoadGraph(HDC dc, RECT area, const std::deque<int>& points);

}  // namespace glacien::unitpanel::win32
