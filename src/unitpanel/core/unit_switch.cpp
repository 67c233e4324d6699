#include "unitpanel/core/unit_switch.h"

#include "common/guard.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {
uint8_t LetterOf(bool celsius) {
  return celsius ? layout::p2::kCelsius : layout::p2::kFahrenheit;
}
}  // namespace

void UnitSwitch::Apply(bool celsius) {
  const bool old = c_.IsCelsius;
  c_.IsCelsius = celsius;
  // The letter is set even when nothing changed.
  c_.stored.unitConfig.temperatureUnit = LetterOf(celsius);
  for (int i = 0; i < kSensorCount; ++i)
    c_.form.SensorAlm[i].unit = c_.form.SensorShDn[i].unit = TemperatureSuffix(celsius);
  if (c_.IsCelsius != old) SwitchTemperatureUnit();
}

void UnitSwitch::UnitConfigRead() {
  uint8_t& letter = c_.stored.unitConfig.temperatureUnit;
  if (letter == LetterOf(c_.IsCelsius)) return;
  letter = LetterOf(c_.IsCelsius);
  c_.pending.UnitPending = true;
}

void UnitSwitch::FahrenheitRadioButtonClick() {
  Apply(!c_.form.FahrenheitRadioButton.checked);
}

void UnitSwitch::CelsiusRadioButtonClick() {
  Apply(c_.form.CelsiusRadioButton.checked);
}

void UnitSwitch::SwitchTemperatureUnit() {
  Guarded(c_.dialogs(), [&] {
    c_.ports.store.WriteBool(setting::kFahrenCel, c_.IsCelsius);
    for (int sensor = 1; sensor <= kSensorCount; ++sensor) ConvertWarningField(sensor);
    for (int sensor = 1; sensor <= kSensorCount; ++sensor) ConvertShutDownField(sensor);
    c_.pending.UnitPending = true;
    c_.pending.WarningLimitsPending = c_.pending.ShutdownLimitsPending = true;
  });
  c_.ports.shell.ModelChanged();  // the boot temperature list redraws in the new unit
}

int UnitSwitch::ConvertedValue(const SpinEdit& field) const {
  const auto value = static_cast<float>(field.Value());
  const double converted =
      c_.IsCelsius && !field.text.empty() ? FahrenheitToCelsius(value) : CelsiusToFahrenheit(value);
  return static_cast<int>(converted);
}

// The field and the evaluated limit are converted each from its own value: a row the user is
// still editing must not reach the evaluation through a change of unit.
int UnitSwitch::ConvertedLimit(int32_t limit) const {
  const auto value = static_cast<float>(limit);
  return static_cast<int>(c_.IsCelsius ? FahrenheitToCelsius(value) : CelsiusToFahrenheit(value));
}

void UnitSwitch::ConvertWarningField(int sensor) {
  SpinEdit& field = c_.form.SensorAlm[sensor - 1];
  field.text = std::to_string(ConvertedValue(field));
  int32_t& limit = c_.sensors[sensor - 1].warningLimit;
  limit = ConvertedLimit(limit);
}

void UnitSwitch::ConvertShutDownField(int sensor) {
  SpinEdit& field = c_.form.SensorShDn[sensor - 1];
  field.text = std::to_string(ConvertedValue(field));
  int32_t& limit = c_.sensors[sensor - 1].shutDownLimit;
  limit = ConvertedLimit(limit);
}

}  // namespace glacien::unitpanel
