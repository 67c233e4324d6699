#include "unitpanel/core/tray_hint.h"

#include "common/guard.h"
#include "unitpanel/core/centre_context.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {
enum Reading { kLastSensor = 4, kCpuSpeed = 5, kCpuLoad = 6 };
}  // namespace

std::string TrayHint::ReadingText() const {
  const int selection = c_.cells.trayHintSelection.load();
  if (selection >= 0 && selection <= kLastSensor) {
    const std::string label = selection == 0
                                  ? "Evaporator Temp: "
                                  : "Sensor " + std::to_string(selection + 1) + " Temp: ";
    const int32_t t = c_.sensors[selection].temperature;
    if (t == kNotFittedReading) return label + "N/A";
    const int32_t shown =
        c_.IsCelsius ? t : static_cast<int32_t>(CelsiusToFahrenheit(static_cast<float>(t)));
    return label + std::to_string(shown) + TemperatureSuffix(c_.IsCelsius);
  }
  if (selection == kCpuSpeed) return "CPU Speed: " + std::to_string(c_.cells.speed.load()) + " MHz";
  if (selection == kCpuLoad) return "CPU load: " + std::to_string(c_.cells.load.load()) + " %";
  return {};
}

void TrayHint::UpdateTrayHint() {
  Guarded(c_.dialogs(), [&] {
    std::string text = c_.TrayAlarmText.empty() ? ReadingText() : c_.TrayAlarmText;
    if (c_.form.ShutdownCountDown.visible) text += " - " + c_.form.ShutdownCountDown.caption;
    // The tray keeps hints of at most 63 characters and ignores longer ones.
    if (text.size() > kMaxHint || text == hint_) return;
    hint_ = text;
    c_.ports.tray.SetHint(hint_);
  });
}

void TrayHint::IconShowComboBoxChange() {
  Guarded(c_.dialogs(), [&] {
    c_.cells.trayHintSelection = c_.form.IconShowComboBox.itemIndex;
    UpdateTrayHint();
  });
}

}  // namespace glacien::unitpanel
