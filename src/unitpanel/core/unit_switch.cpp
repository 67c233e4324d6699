#include "unitpanel/core/unit_switch.h"

#include <string>
#include <vector>

#include "common/guard.h"
#include "unitpanel/core/packet_layout.h"
#include "unitpanel/core/sensor_setup.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {

uint8_t LetterOf(bool celsius) {
  return celsius ? layout::p2::kCelsius : layout::p2::kFahrenheit;
}

// A field that holds no number stays as it is: it is not in force, and converting it as 0
// would put a limit the user never gave into force.
void ConvertField(SpinEdit& field, bool toCelsius) {
  if (const auto value = field.Number())
    field.text =
        std::to_string(ConvertWholeDegrees(*value, toCelsius, field.minimum, field.maximum));
}

}  // namespace

void UnitSwitch::Apply(bool celsius) {
  const bool switching = celsius != p_.isCelsius;
  if (switching && !SwitchTemperatureUnit(celsius)) {
    // The store still holds the old unit, and so does everything else.
    p_.form.CelsiusRadioButton.checked = p_.isCelsius;
    p_.form.FahrenheitRadioButton.checked = !p_.isCelsius;
  } else {
    // The letter is set even when nothing changed.
    p_.unitConfig.temperatureUnit = LetterOf(celsius);
    for (int i = 0; i < kSensorCount; ++i)
      p_.form.SensorAlm[i].unit = p_.form.SensorShDn[i].unit = TemperatureSuffix(celsius);
  }
  if (switching) p_.shell.ModelChanged();  // the boot temperature list redraws in the new unit
}

void UnitSwitch::UnitConfigRead() {
  uint8_t& letter = p_.unitConfig.temperatureUnit;
  if (letter == LetterOf(p_.isCelsius)) return;
  letter = LetterOf(p_.isCelsius);
  p_.pending.UnitPending = true;
}

void UnitSwitch::FahrenheitRadioButtonClick() {
  Apply(!p_.form.FahrenheitRadioButton.checked);
}

void UnitSwitch::CelsiusRadioButtonClick() {
  Apply(p_.form.CelsiusRadioButton.checked);
}

// Stored limits are read in the stored unit: a choice stored without its limits, or limits
// without their choice, would read every limit in the wrong unit at the next start.
bool UnitSwitch::SwitchTemperatureUnit(bool celsius) {
  FormModel& f = p_.form;
  // The limits in force and the fields are converted each from its own value: a row the user is
  // still editing reaches the evaluation only at the change tick.
  Sensors converted = p_.sensors;
  for (int i = 0; i < kSensorCount; ++i) {
    const SpinEdit& warning = f.SensorAlm[i];
    const SpinEdit& shutDown = f.SensorShDn[i];
    converted[i].warningLimit =
        ConvertWholeDegrees(p_.sensors[i].warningLimit, celsius, warning.minimum, warning.maximum);
    converted[i].shutDownLimit = ConvertWholeDegrees(p_.sensors[i].shutDownLimit, celsius,
                                                     shutDown.minimum, shutDown.maximum);
  }
  if (!Guarded(p_.dialogs, [&] { StoreTogether(celsius, converted); })) return false;
  p_.isCelsius = celsius;
  p_.sensors = converted;
  for (int sensor = 1; sensor <= kSensorCount; ++sensor) {
    ConvertField(f.SensorAlm[sensor - 1], celsius);
    ConvertField(f.SensorShDn[sensor - 1], celsius);
    MarkSensorRow(f, sensor);
  }
  p_.pending.UnitPending = true;
  return true;
}

void UnitSwitch::StoreTogether(bool celsius, const Sensors& converted) {
  struct Limit {
    std::string name;
    int32_t now, before;
  };
  std::vector<Limit> limits;
  for (int n = 1; n <= kSensorCount; ++n)
    limits.push_back(
        {setting::SensorWarn(n), converted[n - 1].warningLimit, p_.sensors[n - 1].warningLimit});
  for (int n = 1; n <= kSensorCount; ++n)
    limits.push_back({setting::SensorShutDown(n), converted[n - 1].shutDownLimit,
                      p_.sensors[n - 1].shutDownLimit});
  size_t written = 0;
  try {
    // The directions in force go first: limits stored beside a direction that a failed save
    // left behind would read as the opposite limits.
    for (int n = 2; n <= kSensorCount; ++n)
      p_.store.WriteBool(setting::SensorHigher(n), p_.sensors[n - 1].higher);
    for (; written < limits.size(); ++written)
      p_.store.WriteInteger(limits[written].name, limits[written].now);
    p_.store.WriteBool(setting::kFahrenCel, celsius);
  } catch (...) {
    try {
      while (written > 0) {
        --written;
        p_.store.WriteInteger(limits[written].name, limits[written].before);
      }
    } catch (...) {
      // Some limits stay converted in the store: the next tick writes those in force again.
      p_.pending.WarningLimitsPending = p_.pending.ShutdownLimitsPending = true;
    }
    throw;
  }
}

}  // namespace glacien::unitpanel
