#include "unitpanel/core/unit_switch.h"

#include "common/guard.h"
#include "unitpanel/core/packet_layout.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {
uint8_t LetterOf(bool celsius) {
  return celsius ? layout::p2::kCelsius : layout::p2::kFahrenheit;
}
}  // namespace

void UnitSwitch::Apply(bool celsius) {
  const bool old = p_.isCelsius;
  p_.isCelsius = celsius;
  // The letter is set even when nothing changed.
  p_.unitConfig.temperatureUnit = LetterOf(celsius);
  for (int i = 0; i < kSensorCount; ++i)
    p_.form.SensorAlm[i].unit = p_.form.SensorShDn[i].unit = TemperatureSuffix(celsius);
  if (p_.isCelsius != old) SwitchTemperatureUnit();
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

void UnitSwitch::SwitchTemperatureUnit() {
  Guarded(p_.dialogs, [&] {
    p_.store.WriteBool(setting::kFahrenCel, p_.isCelsius);
    for (int sensor = 1; sensor <= kSensorCount; ++sensor) ConvertWarningField(sensor);
    for (int sensor = 1; sensor <= kSensorCount; ++sensor) ConvertShutDownField(sensor);
    p_.pending.UnitPending = true;
    p_.pending.WarningLimitsPending = p_.pending.ShutdownLimitsPending = true;
  });
  p_.shell.ModelChanged();  // the boot temperature list redraws in the new unit
}

int UnitSwitch::ConvertedValue(const SpinEdit& field) const {
  const auto value = static_cast<float>(field.Value());
  const double converted =
      p_.isCelsius && !field.text.empty() ? FahrenheitToCelsius(value) : CelsiusToFahrenheit(value);
  return static_cast<int>(converted);
}

// The field and the evaluated limit are converted each from its own value: a row the user is
// still editing must not reach the evaluation through a change of unit.
int UnitSwitch::ConvertedLimit(int32_t limit) const {
  const auto value = static_cast<float>(limit);
  return static_cast<int>(p_.isCelsius ? FahrenheitToCelsius(value) : CelsiusToFahrenheit(value));
}

void UnitSwitch::ConvertWarningField(int sensor) {
  SpinEdit& field = p_.form.SensorAlm[sensor - 1];
  field.text = std::to_string(ConvertedValue(field));
  int32_t& limit = p_.sensors[sensor - 1].warningLimit;
  limit = ConvertedLimit(limit);
}

void UnitSwitch::ConvertShutDownField(int sensor) {
  SpinEdit& field = p_.form.SensorShDn[sensor - 1];
  field.text = std::to_string(ConvertedValue(field));
  int32_t& limit = p_.sensors[sensor - 1].shutDownLimit;
  limit = ConvertedLimit(limit);
}

}  // namespace glacien::unitpanel
