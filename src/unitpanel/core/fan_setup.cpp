/*
 * Turns the setup page's fan controls into the speeds the unit is sent. Choosing a preset mode
 * sets one fan's minimum and maximum and centres its slider. The manual mode enables the slider,
 * and a moved slider sets both limits to its position. Each speed change sets FansPending. The
 * boot temperature list is drawn in the chosen unit.
 */
#include "unitpanel/core/fan_setup.h"

#include "common/guard.h"
#include "unitpanel/core/parse.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {

enum FanMode { kNormal = 0, kLowNoise = 1, kTurbo = 2, kManual = 3 };

struct FanPreset {
  int minimum;
  int maximum;
};
// Minimum and maximum RPM for Normal, Low noise and Turbo, indexed by mode; Manual has no preset.
constexpr FanPreset kPresets[] = {{1100, 1400}, {750, 750}, {2100, 2100}};
constexpr const char* kManualText = "Manual";

}  // namespace

void FanSetup::FanModeChange(bool rear) {
  Guarded(p_.dialogs, [&] {
    FormModel& f = p_.form;
    const ComboBox& mode = rear ? f.RearFanModeComboBox : f.FrontFanModeComboBox;
    TrackBar& slider = rear ? f.RearFanManual : f.FrontFanManual;
    const bool manual = mode.itemIndex == kManual;
    slider.enabled = manual;
    slider.sliderVisible = manual;
    // This goes by the texts of both boxes, so the label stays on while either fan is manual.
    f.ManualLabel.enabled =
        f.FrontFanModeComboBox.text == kManualText || f.RearFanModeComboBox.text == kManualText;
    const bool anySlider = f.FrontFanManual.enabled || f.RearFanManual.enabled;
    f.MinLabel.enabled = anySlider;
    f.MaxLabel.enabled = anySlider;
    // Manual or no selection changes no speed. A preset centres the slider, for example Normal at
    // (1100 + 1400) / 2 = 1250.
    if (mode.itemIndex >= kNormal && mode.itemIndex <= kTurbo) {
      const FanPreset& preset = kPresets[mode.itemIndex];
      FanSettings& fans = p_.fans;
      fans.maximumFanSpeed = kMaximumFanSpeed;
      (rear ? fans.rearMinimum : fans.frontMinimum) = preset.minimum;
      (rear ? fans.rearMaximum : fans.frontMaximum) = preset.maximum;
      p_.pending.FansPending = true;
      slider.position = (preset.minimum + preset.maximum) / 2;
    }
  });
}

void FanSetup::FanManualChange(bool rear) {
  // Equal minimum and maximum ask the fan to hold the one chosen speed.
  p_.pending.FansPending = true;
  FanSettings& fans = p_.fans;
  const int position = (rear ? p_.form.RearFanManual : p_.form.FrontFanManual).position;
  (rear ? fans.rearMinimum : fans.frontMinimum) = position;
  (rear ? fans.rearMaximum : fans.frontMaximum) = position;
}

void FanSetup::PlaceSlidersAtSpeeds() {
  const FanSettings& fans = p_.fans;
  // The midpoint is an integer, so an odd sum rounds down: 1100 and 1401 give 1250.
  p_.form.FrontFanManual.position = (fans.frontMinimum + fans.frontMaximum) / 2;
  p_.form.RearFanManual.position = (fans.rearMinimum + fans.rearMaximum) / 2;
}

void FanSetup::BootTempComboBoxChange() {
  p_.pending.BootTempPending = true;
}

std::string FanSetup::BootTempComboBoxDrawItem(int index) const {
  const ComboBox& list = p_.form.BootTempComboBox;
  if (index < 0 || index >= static_cast<int>(list.items.size())) return {};
  const std::string& item = list.items[index];
  if (p_.isCelsius) return item + TemperatureSuffix(true);
  // Items are Celsius texts, so "60" is drawn as 140 followed by the Fahrenheit suffix.
  const auto celsius = static_cast<float>(ParseDecimal(item));
  return std::to_string(static_cast<int32_t>(CelsiusToFahrenheit(celsius))) +
         TemperatureSuffix(false);
}

}  // namespace glacien::unitpanel
