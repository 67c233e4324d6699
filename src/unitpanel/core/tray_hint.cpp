/*
 * Builds the tray icon's hint from the alarm text, or from the reading chosen in the tray list
 * when there is no alarm. It adds the shutdown count-down while that is visible and cuts the
 * result to kMaxHint characters. The hint goes to the tray only when it differs from the last one
 * sent. Both entry points run inside Guarded with the dialogs.
 */
#include "unitpanel/core/tray_hint.h"

#include "common/guard.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {
// Indexes into the tray reading list, in the order of kTrayReadings: 0 to 4 are the sensors, 5 is
// CPU speed and 6 is CPU load.
enum Reading { kLastSensor = 4, kCpuSpeed = 5, kCpuLoad = 6 };
}  // namespace

std::string TrayHint::ReadingText() const {
  const int selection = p_.cells.trayHintSelection.load();
  if (selection >= 0 && selection <= kLastSensor) {
    const std::string label = selection == 0
                                  ? "Evaporator Temp: "
                                  : "Sensor " + std::to_string(selection + 1) + " Temp: ";
    // Readings are held in Celsius. In Fahrenheit mode a reading of 20 becomes 68.
    const int32_t t = p_.sensors[selection].temperature;
    if (t == kNotFittedReading) return label + "N/A";
    const int32_t shown =
        p_.isCelsius ? t : static_cast<int32_t>(CelsiusToFahrenheit(static_cast<float>(t)));
    return label + std::to_string(shown) + TemperatureSuffix(p_.isCelsius);
  }
  if (selection == kCpuSpeed) return "CPU Speed: " + std::to_string(p_.cells.speed.load()) + " MHz";
  if (selection == kCpuLoad) return "CPU load: " + std::to_string(p_.cells.load.load()) + " %";
  // Any index outside 0 to 6, such as -1, gives an empty hint.
  return {};
}

void TrayHint::UpdateTrayHint() {
  Guarded(p_.dialogs, [&] {
    const std::string head = p_.alarmText.empty() ? ReadingText() : p_.alarmText;
    std::string text = head;
    if (p_.form.ShutdownCountDown.visible) {
      const std::string& countDown = p_.form.ShutdownCountDown.caption;
      text += " - " + countDown;
      // The tray keeps hints of at most 63 characters and ignores longer ones: a long count-down
      // text gives its last part ("power-off is asked again in 42 s"), never a stale hint.
      const size_t last = countDown.rfind(" - ");
      if (text.size() > kMaxHint && last != std::string::npos)
        text = head + " - " + countDown.substr(last + 3);
    }
    // A hint that is still too long, for example one whose count-down has no " - ", keeps only its
    // first 63 characters.
    if (text.size() > kMaxHint) text.resize(kMaxHint);
    if (text == hint_) return;
    hint_ = text;
    p_.tray.SetHint(hint_);
  });
}

void TrayHint::IconShowComboBoxChange() {
  Guarded(p_.dialogs, [&] {
    p_.cells.trayHintSelection = p_.form.IconShowComboBox.itemIndex;
    UpdateTrayHint();
  });
}

}  // namespace glacien::unitpanel
