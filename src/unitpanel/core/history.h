#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "common/clock.h"
#include "unitpanel/core/protection.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// The last hour of readings, for the History page: one sample per live status pass, and the
// moments the alarm action or the protective shutdown wrote an error record.
class History {
 public:
  static constexpr Millis kSpan{3600 * 1000};

  struct Sample {
    Millis at;
    std::array<int, 5> temperatures;  // whole °C; -99 when a sensor has no reading
    int frontFan;
    int rearFan;
    // The pass found a warning or worse (of a sensor or of the unit).
    bool alarm = false;
  };

  void Record(const Sample& sample) {
    samples_.push_back(sample);
    Forget(sample.at);
  }
  void MarkAlarm(Millis at) {
    alarms_.push_back(at);
    Forget(at);
  }
  const std::deque<Sample>& samples() const { return samples_; }
  const std::deque<Millis>& alarms() const { return alarms_; }

 private:
  void Forget(Millis now) {
    while (!samples_.empty() && now - samples_.front().at > kSpan) samples_.pop_front();
    while (!alarms_.empty() && now - alarms_.front() > kSpan) alarms_.pop_front();
  }
  std::deque<Sample> samples_;
  std::deque<Millis> alarms_;
};

// A temperature line of the History page: the evaporator and every sensor the user placed, with
// its limits in the unit shown.
struct HistoryLine {
  int sensor;  // 1..5
  std::string name;
  int32_t warningLimit;
  int32_t shutDownLimit;
};

inline std::vector<HistoryLine> HistoryLines(const Sensors& sensors) {
  std::vector<HistoryLine> lines;
  for (int i = 0; i < kSensorCount; ++i) {
    const SensorData& s = sensors[i];
    if (PresenceOf(s) == Presence::kLocated)
      lines.push_back({i + 1, s.name, s.warningLimit, s.shutDownLimit});
  }
  return lines;
}

}  // namespace glacien::unitpanel
