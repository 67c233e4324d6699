#include "unitpanel/core/live_status.h"

#include "common/guard.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/status_table.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {
constexpr int32_t kInvalidFanSpeed = 10000;
}

void EvaluateSensor(SensorData& s, bool isCelsius) {
  s.alarmLevel = 0;
  if (s.name == text::kNotAvailable || s.name == text::kOptional) return;
  int32_t warning = s.warningLimit;
  int32_t shutDown = s.shutDownLimit;
  if (!isCelsius) {
    warning = static_cast<int32_t>(FahrenheitToCelsius(static_cast<float>(warning)));
    shutDown = static_cast<int32_t>(FahrenheitToCelsius(static_cast<float>(shutDown)));
  }
  // The shut-down test comes second and wins.
  if (s.higher) {
    if (s.temperature >= warning) s.alarmLevel = 1;
    if (s.temperature >= shutDown) s.alarmLevel = 2;
  } else {
    if (s.temperature <= warning) s.alarmLevel = 1;
    if (s.temperature <= shutDown) s.alarmLevel = 2;
  }
}

std::string TemperatureText(int32_t celsius, bool isCelsius) {
  if (isCelsius) return std::to_string(celsius) + text::kCelsiusSuffix;
  const auto f = static_cast<int32_t>(CelsiusToFahrenheit(static_cast<float>(celsius)));
  return std::to_string(f) + text::kFahrenheitSuffix;
}

void LiveStatusView::DecodeUnitStatus() {
  FormModel& f = c_.form;
  LiveStatus& live = c_.stored.liveStatus;
  if (!IsKnownUnitStatus(live.statusCode)) live.statusCode = kUnknownStatusReplacement;
  const UnitStatusEntry& entry = LookUpUnitStatus(live.statusCode);
  if (entry.message != nullptr) c_.Say(entry.message);
  f.SystemStatPanel.caption = entry.caption;
  f.SystemStatPanel.font = entry.colour;

  c_.ports.tray.SetAnimate(false);
  Guarded(c_.dialogs(), [&] { ShowSensorStates(); });
  Guarded(c_.dialogs(), [&] { ShowTemperatures(); });
  Guarded(c_.dialogs(), [&] { ShowFans(); });

  c_.TrayAlarmText.clear();
  if (live.statusCode >= kFirstFaultStatus || f.SystemStatPanel.font == colour::kOrange) {
    centre_.alarms.RaiseAlarm();
    c_.TrayAlarmText = f.SystemStatPanel.caption;
  }
  if (f.SystemStatPanel.font == colour::kRed) {
    if (!c_.timers.ShutDownTimer->Enabled()) centre_.alarms.StartCriticalShutdown();
    c_.TrayAlarmText = f.SystemStatPanel.caption;
  } else if (f.SystemStatPanel.font != colour::kSilver) {
    // Back to green or orange: a protective shutdown in progress is cancelled.
    centre_.alarms.CancelCountDown();
  }
  History::Sample sample{c_.ports.clock.Now(), {}, c_.stored.liveStatus.frontFanSpeed,
                         c_.stored.liveStatus.rearFanSpeed};
  for (int i = 0; i < kSensorCount; ++i) sample.temperatures[i] = c_.sensors[i].temperature;
  c_.history.Record(sample);
  c_.ports.shell.ModelChanged();
}

void LiveStatusView::ShowSensorStates() {
  FormModel& f = c_.form;
  for (Panel& p : f.TempStat) {
    p.font = colour::kGreen;
    p.caption = text::kNormal;
  }
  for (SensorData& s : c_.sensors) EvaluateSensor(s, c_.IsCelsius);
  for (int i = 0; i < kSensorCount; ++i) {
    const SensorData& s = c_.sensors[i];
    if (s.alarmLevel == 2) {
      f.TempStat[i].caption = text::kAlarm;
      f.TempStat[i].font = colour::kRed;
      c_.Say(text::kCriticalShuttingDown);
    } else if (s.alarmLevel == 1) {
      f.TempStat[i].caption = text::kWarning;
      f.TempStat[i].font = colour::kOrange;
      c_.Say(text::kTemperatureWarningOn + s.name);
    }
  }
  // Sensor 1 overrides any green unit state; sensors 2 to 5 only the plain "Normal".
  if (f.TempStat[0].caption != text::kNormal && f.SystemStatPanel.font == colour::kGreen) {
    f.SystemStatPanel.caption = f.TempStat[0].caption;
    f.SystemStatPanel.font = f.TempStat[0].font;
  }
  for (int i = 1; i < kSensorCount; ++i) {
    if (c_.sensors[i].name != text::kNotAvailable && f.TempStat[i].caption != text::kNormal &&
        f.SystemStatPanel.caption == text::kNormal) {
      f.SystemStatPanel.caption = f.TempStat[i].caption;
      f.SystemStatPanel.font = f.TempStat[i].font;
    }
  }
}

void LiveStatusView::ShowTemperatures() {
  FormModel& f = c_.form;
  f.ShowSensor[0].caption = text::kEvaporator;
  f.Temp[0].caption = TemperatureText(c_.sensors[0].temperature, c_.IsCelsius);
  for (int i = 1; i < kSensorCount; ++i) {
    const SensorData& s = c_.sensors[i];
    const bool absent =
        s.name == text::kNotAvailable || s.name.empty() || s.name == text::kOptional;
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
  } else if (c_.form.SystemStatPanel.font == colour::kGreen &&
             c_.stored.liveStatus.statusCode < kFirstFaultStatus) {
    if (c_.form.statusBar != text::kStatusOk) ShowStatusBar(text::kStatusOk);
  }
}

}  // namespace glacien::unitpanel
