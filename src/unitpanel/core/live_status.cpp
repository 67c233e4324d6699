#include "unitpanel/core/live_status.h"

#include "common/guard.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/status_table.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {
constexpr int32_t kInvalidFanSpeed = 10000;
}  // namespace

std::string TemperatureText(int32_t celsius, bool isCelsius) {
  if (isCelsius) return std::to_string(celsius) + text::kCelsiusSuffix;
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
  return colour::kGreen;
}

}  // namespace

void LiveStatusView::DecodeUnitStatus() {
  LiveStatus& live = c_.stored.liveStatus;
  if (!IsKnownUnitStatus(live.statusCode)) live.statusCode = kUnknownStatusReplacement;
  const UnitStatusEntry& entry = LookUpUnitStatus(live.statusCode);
  if (entry.message != nullptr) c_.Say(entry.message);

  c_.connection = Connection::kConnected;
  c_.verdict = DecideProtection({live.statusCode, c_.sensors, c_.IsCelsius, c_.connection});
  Guarded(c_.dialogs(), [&] { ShowSensorStates(); });
  Guarded(c_.dialogs(), [&] { ShowTemperatures(); });
  Guarded(c_.dialogs(), [&] { ShowFans(); });
  ShowOverall(entry.caption);
  centre_.alarms.Follow(c_.verdict);

  History::Sample sample{
      c_.ports.clock.Now(),
      {},
      c_.stored.liveStatus.frontFanSpeed,
      c_.stored.liveStatus.rearFanSpeed,
      c_.verdict.overall == Condition::kWarning || c_.verdict.overall == Condition::kCritical};
  for (int i = 0; i < kSensorCount; ++i) sample.temperatures[i] = c_.sensors[i].temperature;
  c_.history.Record(sample);
  c_.ports.shell.ModelChanged();
}

void LiveStatusView::ShowConnectionLost(Connection connection) {
  FormModel& f = c_.form;
  c_.connection = connection;
  c_.verdict =
      DecideProtection({c_.stored.liveStatus.statusCode, c_.sensors, c_.IsCelsius, connection});
  for (int i = 0; i < kSensorCount; ++i) {
    f.Temp[i].caption = text::kNoReading;
    f.TempStat[i].caption = text::kUnknown;
    f.TempStat[i].font = colour::kGray;
  }
  for (Panel* p : {&f.FanRPM1, &f.FanRPM2, &f.Fan1StatusLabel, &f.Fan2StatusLabel}) {
    p->caption = text::kNoReading;
    p->font = colour::kGray;
  }
  ShowOverall({});
  centre_.alarms.Follow(c_.verdict);
  c_.ports.shell.ModelChanged();
}

void LiveStatusView::ShowOverall(const std::string& unitCaption) {
  const ProtectionVerdict& v = c_.verdict;
  Panel& panel = c_.form.SystemStatPanel;
  if (v.overall == Condition::kUnknown)
    panel.caption =
        c_.connection == Connection::kNotConnected ? text::kNotConnected : text::kNotResponding;
  else if (v.shownSensor >= 0)
    panel.caption = c_.form.TempStat[v.shownSensor].caption;
  else
    panel.caption = unitCaption;
  panel.font = ColourOf(v.overall);
}

void LiveStatusView::ShowSensorStates() {
  FormModel& f = c_.form;
  const ProtectionVerdict& v = c_.verdict;
  for (int i = 0; i < kSensorCount; ++i) {
    SensorData& s = c_.sensors[i];
    Panel& state = f.TempStat[i];
    state.caption = text::kNormal;
    state.font = colour::kGreen;
    s.alarmLevel = 0;
    if (v.sensors[i] == Condition::kCritical) {
      s.alarmLevel = 2;
      state.caption = text::kAlarm;
      state.font = colour::kRed;
      // After "Cancel shutdown" nothing is shutting down: the status bar says what holds.
      c_.Say(centre_.alarms.ShutdownCancelled() ? text::kShutdownCancelled
                                                : text::kCriticalShuttingDown);
    } else if (v.sensors[i] == Condition::kWarning) {
      s.alarmLevel = 1;
      state.caption = text::kWarning;
      state.font = colour::kOrange;
      c_.Say(text::kTemperatureWarningOn + s.name);
    }
  }
}

void LiveStatusView::ShowTemperatures() {
  FormModel& f = c_.form;
  f.ShowSensor[0].caption = text::kEvaporator;
  f.Temp[0].caption = TemperatureText(c_.sensors[0].temperature, c_.IsCelsius);
  for (int i = 1; i < kSensorCount; ++i) {
    const SensorData& s = c_.sensors[i];
    const bool absent = PresenceOf(s) != Presence::kLocated;
    for (Panel* p : {&f.ShowSensor[i], &f.Temp[i], &f.TempStat[i]}) {
      if (absent) p->caption.clear();
      p->visible = !absent;
    }
    if (!absent) {
      f.ShowSensor[i].caption = s.name;
      f.Temp[i].caption = TemperatureText(s.temperature, c_.IsCelsius);
    }
  }
}

void LiveStatusView::ShowFans() {
  FormModel& f = c_.form;
  const struct {
    int32_t speed;
    Panel& rpm;
    Panel& status;
    const ComboBox& mode;
  } fans[] = {
      {c_.stored.liveStatus.frontFanSpeed, f.FanRPM1, f.Fan1StatusLabel, f.FrontFanModeComboBox},
      {c_.stored.liveStatus.rearFanSpeed, f.FanRPM2, f.Fan2StatusLabel, f.RearFanModeComboBox},
  };
  for (const auto& fan : fans) {
    if (fan.speed >= kInvalidFanSpeed) continue;  // an invalid reading leaves the last texts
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
  c_.form.statusBar = text;
  c_.ports.shell.StatusBarChanged(text);
}

void LiveStatusView::StatusTimerTimer() {
  if (c_.terminating) return;
  if (!c_.messages.empty()) {
    const std::string next = c_.messages.front();
    c_.messages.pop_front();
    ShowStatusBar(next);
  } else if (c_.verdict.overall == Condition::kNormal &&
             c_.stored.liveStatus.statusCode < kFirstFaultStatus) {
    if (c_.form.statusBar != text::kStatusOk) ShowStatusBar(text::kStatusOk);
  }
}

}  // namespace glacien::unitpanel
