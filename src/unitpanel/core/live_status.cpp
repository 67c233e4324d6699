/*
 * DecodeUnitStatus handles one live status reply. It replaces an unknown status code, gets the
 * verdict from decide, fills the sensor, temperature and fan panels, then the overall panel. It
 * then hands the verdict to follow and records a History sample. ShowConnectionLost makes the same
 * decision for a poll without readings and greys the page. Messages queued during a pass reach the
 * status bar one per tick of StatusTimerTimer. lastCause_ carries the overall caption from a pass
 * with readings into later passes without them.
 */
#include "unitpanel/core/live_status.h"

#include "common/guard.h"
#include "unitpanel/core/status_table.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {
// Speeds at or above this are treated as invalid readings, not as real speeds.
constexpr int32_t kInvalidFanSpeed = 10000;
}  // namespace

std::string TemperatureText(int32_t celsius, bool isCelsius) {
  if (isCelsius) return std::to_string(celsius) + text::kCelsiusSuffix;
  // The cast drops the fraction instead of rounding, so a converted 69.8 shows as 69.
  const auto f = static_cast<int32_t>(CelsiusToFahrenheit(static_cast<float>(celsius)));
  return std::to_string(f) + text::kFahrenheitSuffix;
}

namespace {

Colour ColourOf(Condition condition) {
  switch (condition) {
    case Condition::kWarning:
      return colour::kOrange;
    case Condition::kCritical:
      return colour::kRed;
    case Condition::kUnknown:
      return colour::kGray;
    case Condition::kNormal:
      break;
  }
  // kNormal reaches green here, and so would any value the switch does not list.
  return colour::kGreen;
}

}  // namespace

void LiveStatusView::DecodeUnitStatus() {
  LiveStatus& live = p_.live;
  // The code is replaced before the lookup, so the table gets a known code; the replaced code is
  // also what decide and StatusTimerHasWork see.
  if (!IsKnownUnitStatus(live.statusCode)) live.statusCode = kUnknownStatusReplacement;
  const UnitStatusEntry& entry = LookUpUnitStatus(live.statusCode);
  if (entry.message != nullptr) p_.messages.push_back(entry.message);

  // Set before decide and ShowOverall, since both depend on it: ShowOverall takes the connected
  // branch only on kConnected.
  p_.connection = Connection::kConnected;
  p_.verdict = p_.decide({live.statusCode, p_.sensors, p_.isCelsius, p_.connection});
  Guarded(p_.dialogs, [&] { ShowSensorStates(); });
  Guarded(p_.dialogs, [&] { ShowTemperatures(); });
  Guarded(p_.dialogs, [&] { ShowFans(); });
  // Must run after ShowSensorStates: it copies the TempStat caption of the sensor the verdict
  // names.
  ShowOverall(entry.caption);
  p_.follow(p_.verdict);

  History::Sample sample{
      p_.clock.Now(),
      {},
      p_.live.frontFanSpeed,
      p_.live.rearFanSpeed,
      p_.verdict.overall == Condition::kWarning || p_.verdict.overall == Condition::kCritical};
  // Samples keep whole °C whatever unit the page shows.
  for (int i = 0; i < kSensorCount; ++i) sample.temperatures[i] = p_.sensors[i].temperature;
  p_.history.Record(sample);
  p_.shell.ModelChanged();
}

void LiveStatusView::ShowConnectionLost(Connection connection) {
  FormModel& f = p_.form;
  p_.connection = connection;
  p_.verdict = p_.decide({p_.live.statusCode, p_.sensors, p_.isCelsius, connection});
  for (int i = 0; i < kSensorCount; ++i) {
    f.Temp[i].caption = text::kNoReading;
    f.TempStat[i].caption = text::kUnknown;
    f.TempStat[i].font = colour::kGray;
  }
  // ShowFans sets the RPM font back to black on the next valid reading.
  for (Panel* p : {&f.FanRPM1, &f.FanRPM2, &f.Fan1StatusLabel, &f.Fan2StatusLabel}) {
    p->caption = text::kNoReading;
    p->font = colour::kGray;
  }
  // The unit caption is not used while the unit is away, so an empty one is passed.
  ShowOverall({});
  p_.follow(p_.verdict);
  p_.shell.ModelChanged();
}

void LiveStatusView::ShowOverall(const std::string& unitCaption) {
  const ProtectionVerdict& v = p_.verdict;
  Panel& panel = p_.form.SystemStatPanel;
  if (p_.connection != Connection::kConnected) {
    // E.g. a warning whose last caption was the sensor's alarm text, then no reply: the panel
    // shows that text, " - " and the not-responding text.
    const char* away = p_.connection == Connection::kNotConnected   ? text::kNotConnected
                       : p_.connection == Connection::kBootFirmware ? text::kBootFirmwareState
                                                                    : text::kNotResponding;
    const bool cause = v.overall == Condition::kWarning || v.overall == Condition::kCritical;
    panel.caption = cause && !lastCause_.empty() ? lastCause_ + " - " + away : std::string(away);
  } else {
    panel.caption = v.shownSensor >= 0 ? p_.form.TempStat[v.shownSensor].caption : unitCaption;
    // A normal pass clears the cause, so a later loss shows only the away text.
    lastCause_ = v.overall == Condition::kNormal ? std::string() : panel.caption;
  }
  panel.font = ColourOf(v.overall);
}

void LiveStatusView::ShowSensorStates() {
  FormModel& f = p_.form;
  const ProtectionVerdict& v = p_.verdict;
  for (int i = 0; i < kSensorCount; ++i) {
    SensorData& s = p_.sensors[i];
    Panel& state = f.TempStat[i];
    state.caption = text::kNormal;
    state.font = colour::kGreen;
    // Every sensor starts each pass at level 0, normal and green; only a warning (1) or critical
    // (2) verdict raises it.
    s.alarmLevel = 0;
    if (v.sensors[i] == Condition::kCritical) {
      s.alarmLevel = 2;
      state.caption = text::kAlarm;
      state.font = colour::kRed;
      // After "Cancel shutdown" nothing is shutting down: the status bar says what holds.
      p_.messages.push_back(p_.shutdownCancelled() ? text::kShutdownCancelled
                                                   : text::kCriticalShuttingDown);
    } else if (v.sensors[i] == Condition::kWarning) {
      s.alarmLevel = 1;
      state.caption = text::kWarning;
      state.font = colour::kOrange;
      p_.messages.push_back(text::kTemperatureWarningOn + s.name);
    }
  }
}

void LiveStatusView::ShowTemperatures() {
  FormModel& f = p_.form;
  // The evaporator row is always shown, so the loop starts at sensor 1.
  f.ShowSensor[0].caption = text::kEvaporator;
  f.Temp[0].caption = TemperatureText(p_.sensors[0].temperature, p_.isCelsius);
  for (int i = 1; i < kSensorCount; ++i) {
    const SensorData& s = p_.sensors[i];
    // A sensor that stopped reading in warning or critical keeps its row: its condition holds.
    const bool lost = p_.verdict.evaluated[i] && PresenceOf(s) != Presence::kLocated;
    const bool absent = PresenceOf(s) != Presence::kLocated && !lost;
    for (Panel* p : {&f.ShowSensor[i], &f.Temp[i], &f.TempStat[i]}) {
      // A sensor neither placed nor lost has its three panels cleared and hidden.
      if (absent) p->caption.clear();
      p->visible = !absent;
    }
    if (!absent) {
      f.ShowSensor[i].caption = s.name;
      f.Temp[i].caption = lost ? text::kLost : TemperatureText(s.temperature, p_.isCelsius);
    }
  }
}

void LiveStatusView::ShowFans() {
  FormModel& f = p_.form;
  const struct {
    int32_t speed;
    Panel& rpm;
    Panel& status;
    const ComboBox& mode;
  } fans[] = {
      {p_.live.frontFanSpeed, f.FanRPM1, f.Fan1StatusLabel, f.FrontFanModeComboBox},
      {p_.live.rearFanSpeed, f.FanRPM2, f.Fan2StatusLabel, f.RearFanModeComboBox},
  };
  for (const auto& fan : fans) {
    if (fan.speed >= kInvalidFanSpeed) continue;  // an invalid reading leaves the last texts
    fan.rpm.font = colour::kBlack;                // grey while the unit was away
    // A speed of 0 (or below) counts as a stopped fan, shown in red.
    if (fan.speed > 0) {
      fan.rpm.caption = std::to_string(fan.speed) + text::kRpmSuffix;
      fan.status.caption = fan.mode.text;
      fan.status.font = colour::kGreen;
    } else {
      fan.rpm.caption = text::kZeroRpm;
      fan.status.caption = text::kStopped;
      fan.status.font = colour::kRed;
    }
  }
}

void LiveStatusView::ShowStatusBar(const std::string& text) {
  p_.form.statusBar = text;
  p_.shell.StatusBarChanged(text);
}

void LiveStatusView::StatusTimerTimer() {
  if (p_.terminating) return;
  // One queued message per tick, oldest first.
  if (!p_.messages.empty()) {
    const std::string next = p_.messages.front();
    p_.messages.pop_front();
    ShowStatusBar(next);
  } else if (StatusTimerHasWork()) {
    ShowStatusBar(text::kStatusOk);
  }
}

bool LiveStatusView::StatusTimerHasWork() const {
  if (p_.terminating) return false;
  // True while messages wait, or when all is normal, the code is below the fault range and the bar
  // does not yet show the OK text; so that text is written once, not on every tick.
  return !p_.messages.empty() ||
         (p_.verdict.overall == Condition::kNormal && p_.live.statusCode < kFirstFaultStatus &&
          p_.form.statusBar != text::kStatusOk);
}

}  // namespace glacien::unitpanel
