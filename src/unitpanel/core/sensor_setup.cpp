#include "unitpanel/core/sensor_setup.h"

#include "common/guard.h"
#include "unitpanel/core/centre_context.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {
constexpr int32_t kAbsentReading = -99;

Colour FieldColour(bool enabled) {
  return enabled ? colour::kWindow : colour::kScrollBar;
}
}  // namespace

void SensorSetup::EnableRow(int sensor, bool enabled) {
  const int i = sensor - 1;
  FormModel& f = c_.form;
  f.ParHighLow[i].enabled = enabled;
  f.ParHighLow[i].color = FieldColour(enabled);
  f.SensorAlm[i].enabled = enabled;
  f.SensorAlm[i].color = FieldColour(enabled);
  f.SensorShDn[i].enabled = enabled;
  f.SensorShDn[i].color = FieldColour(enabled);
}

void SensorSetup::SetupSensorComboBoxChange(int sensor) {
  Guarded(c_.dialogs(), [&] {
    const int i = sensor - 1;
    FormModel& f = c_.form;
    const ComboBox& box = f.SetupSensorComboBox[i];
    f.ShowSensor[i].caption = box.text;
    c_.sensors[i].name = box.text;
    // Sensor 2 keeps its row enabled until the next reading decides.
    if (sensor >= 3) {
      const bool fitted = box.itemIndex != 0;
      EnableRow(sensor, fitted);
      f.ShowSensor[i].visible = f.Temp[i].visible = f.TempStat[i].visible = fitted;
    }
    c_.pending.SensorNamesPending = true;
  });
}

// The user's edits of "When" and the limits stay on the page until the change tick takes a
// row's three values together (ApplyEditedRows): evaluating a half-typed row raised false alarms.
void SensorSetup::ParHighLowChange(int) {
  c_.pending.HighLowPending = true;
}

void SensorSetup::SensorAlmChange(int) {
  c_.pending.WarningLimitsPending = true;
}

void SensorSetup::SensorShDnChange(int) {
  c_.pending.ShutdownLimitsPending = true;
}

bool SensorSetup::ApplyEditedRows() {
  const FormModel& f = c_.form;
  bool all = true;
  for (int i = 0; i < kSensorCount; ++i) {
    const SpinEdit& warning = f.SensorAlm[i];
    const SpinEdit& shutDown = f.SensorShDn[i];
    const bool higher = i == 0 || f.ParHighLow[i].itemIndex == kHigherItem;
    if (warning.text.empty() || shutDown.text.empty()) {
      all = false;
      continue;
    }
    // The shut-down limit lies beyond the warning limit; until it does, the row is still being
    // edited and the last complete one stays in force.
    const bool complete =
        higher ? shutDown.Value() >= warning.Value() : shutDown.Value() <= warning.Value();
    if (!complete) {
      all = false;
      continue;
    }
    SensorData& s = c_.sensors[i];
    s.higher = higher;
    s.warningLimit = warning.Value();
    s.shutDownLimit = shutDown.Value();
  }
  return all;
}

void SensorSetup::SetWarningField(int sensor, int value) {
  c_.form.SensorAlm[sensor - 1].text = std::to_string(value);
  c_.sensors[sensor - 1].warningLimit = value;
}

void SensorSetup::SetShutDownField(int sensor, int value) {
  c_.form.SensorShDn[sensor - 1].text = std::to_string(value);
  c_.sensors[sensor - 1].shutDownLimit = value;
}

void SensorSetup::RefreshSensorRows() {
  FormModel& f = c_.form;
  for (int sensor = 2; sensor <= kSensorCount; ++sensor) {
    const int i = sensor - 1;
    SensorData& s = c_.sensors[i];
    ComboBox& box = f.SetupSensorComboBox[i];
    // Once absent, a sensor stays "N/A" until the next start.
    if (s.temperature == kAbsentReading) s.name = text::kNotAvailable;
    if (s.name == text::kNotAvailable) {
      box.SetText(text::kNotAvailable);
      box.enabled = false;
      box.color = colour::kScrollBar;
      EnableRow(sensor, false);
    } else {
      if (!s.name.empty()) box.SetText(s.name);
      box.enabled = true;
      box.color = colour::kWindow;
      EnableRow(sensor, box.text != text::kOptional);
    }
  }
}

}  // namespace glacien::unitpanel
