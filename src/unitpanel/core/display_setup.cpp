#include "unitpanel/core/display_setup.h"

#include "common/guard.h"
#include "unitpanel/core/packet_layout.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {
// These are list entries 0..6 in order, from 5 s up to 10 min; entry kNever (7) has no interval
// here.
constexpr Millis kIntervals[] = {Millis(5000),   Millis(10000),  Millis(30000), Millis(60000),
                                 Millis(180000), Millis(300000), Millis(600000)};
// In the line-2 parameter list, entries 0..kLastSensor are sensors 1..5, followed by CPU speed,
// CPU load and a blank.
enum Parameter { kLastSensor = 4, kCpuSpeed = 5, kCpuLoad = 6, kBlank = 7 };
}  // namespace

Millis DisplaySetup::IntervalOf(int index) {
  return kIntervals[index];
}

void DisplaySetup::DisplayIntervalTimerTimer() {
  Guarded(p_.dialogs, [&] {
    if (p_.showPrimaryNext)
      p_.unit.WriteLine1(p_.primaryLine1());
    else
      p_.unit.WriteLine1(p_.form.SecondaryTextComboBox.text);
    p_.showPrimaryNext = !p_.showPrimaryNext;
  });
}

void DisplaySetup::DispLine1IntChange() {
  Guarded(p_.dialogs, [&] {
    const int index = p_.form.DispLine1Int.itemIndex;
    Timer& timer = p_.intervalTimer;
    // Indices 0..6 set the interval and start the timer, and kNever parks the timer at
    // kNeverInterval and stops it. Any other index leaves the timer as it was, yet the index is
    // still stored.
    if (index >= 0 && index < kNever) {
      timer.SetInterval(IntervalOf(index));
      timer.SetEnabled(true);
    } else if (index == kNever) {
      timer.SetInterval(kNeverInterval);
      timer.SetEnabled(false);
    }
    p_.store.WriteInteger(setting::kDisplayUpdateInterval, index);
  });
}

void DisplaySetup::RestartAlternation() {
  const int index = p_.form.DispLine1Int.itemIndex;
  if (index == kNever) return;
  Timer& timer = p_.intervalTimer;
  // An index outside the list enables the timer at whatever interval it already had.
  if (index >= 0 && index < kNever) timer.SetInterval(IntervalOf(index));
  timer.SetEnabled(true);
}

std::string DisplaySetup::ParameterText(int index) const {
  if (index >= 0 && index <= kLastSensor) {
    int32_t t = p_.sensors[index].temperature;
    // Temperatures are held in Celsius. With Fahrenheit chosen they are converted and truncated to
    // whole degrees, so 37 becomes 98.
    if (!p_.isCelsius) t = static_cast<int32_t>(CelsiusToFahrenheit(static_cast<float>(t)));
    std::string text = std::to_string(t);
    // Only the two known character sets get their own degree byte after the number; any other set
    // shows the bare number.
    switch (p_.unitConfig.characterSet) {
      case layout::p2::kCharsetW:
        text.push_back(static_cast<char>(layout::p2::kDegreeW));
        break;
      case layout::p2::kCharsetE:
        text.push_back(static_cast<char>(layout::p2::kDegreeE));
        break;
      default:
        break;
    }
    return text;
  }
  switch (index) {
    case kCpuSpeed:
      return std::to_string(p_.cells.speed.load()) + "MHz";
    case kCpuLoad:
      return std::to_string(p_.cells.load.load()) + "%";
    case kBlank:
      // Four spaces keep a blank parameter's place on the line.
      return "    ";
    default:
      return {};
  }
}

void DisplaySetup::ComposeDisplayLine2() {
  Guarded(p_.dialogs, [&] {
    const auto& p = p_.form.DispParam;
    // For example, with speed, load and blank chosen, the line reads "2400MHz 12%" followed by a
    // space and four blanks.
    p_.line2Text = ParameterText(p[0].itemIndex) + " " + ParameterText(p[1].itemIndex) + " " +
                   ParameterText(p[2].itemIndex);
  });
  p_.unit.WriteLine2(p_.line2Text);
}

void DisplaySetup::DispParamChange(int) {
  ComposeDisplayLine2();
  // The new choice is flagged pending as well as sent at once.
  p_.pending.DisplayParamsPending = true;
}

void DisplaySetup::PrimaryTextComboBoxChange() {
  // The flag is set before the guarded store write, so it stays set whatever the write does.
  p_.pending.PrimaryTextPending = true;
  Guarded(p_.dialogs,
          [&] { p_.store.WriteString(setting::kDisplayLine1P, p_.form.PrimaryTextComboBox.text); });
}

void DisplaySetup::SecondaryTextComboBoxChange() {
  // The unit gets it with the next alternation; the store at once, whether line 1 alternates or
  // not.
  Guarded(p_.dialogs, [&] {
    p_.store.WriteString(setting::kDisplayLine1S, p_.form.SecondaryTextComboBox.text);
  });
}

void DisplaySetup::WarningHandlingComboBoxChange() {
  Guarded(p_.dialogs, [&] {
    // Only the chosen entry's index is stored.
    p_.store.WriteInteger(setting::kWarningHandlingIndex,
                          p_.form.WarningHandlingComboBox.itemIndex);
  });
}

}  // namespace glacien::unitpanel
