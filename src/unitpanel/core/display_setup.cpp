#include "unitpanel/core/display_setup.h"

#include "common/guard.h"
#include "unitpanel/core/centre_context.h"
#include "unitpanel/core/settings_names.h"
#include "unitpanel/core/temperature_units.h"

namespace glacien::unitpanel {

namespace {
constexpr Millis kIntervals[] = {Millis(5000),   Millis(10000),  Millis(30000), Millis(60000),
                                 Millis(180000), Millis(300000), Millis(600000)};
enum Parameter { kLastSensor = 4, kCpuSpeed = 5, kCpuLoad = 6, kBlank = 7 };
}  // namespace

Millis DisplaySetup::IntervalOf(int index) {
  return kIntervals[index];
}

void DisplaySetup::DisplayIntervalTimerTimer() {
  Guarded(c_.dialogs(), [&] {
    if (c_.ShowPrimaryNext)
      c_.catalogue.WriteLine1(c_.PrimaryLine1());
    else
      c_.catalogue.WriteLine1(c_.form.SecondaryTextComboBox.text);
    c_.ShowPrimaryNext = !c_.ShowPrimaryNext;
    c_.ports.store.WriteString(setting::kDisplayLine1P, c_.form.PrimaryTextComboBox.text);
    c_.ports.store.WriteString(setting::kDisplayLine1S, c_.form.SecondaryTextComboBox.text);
  });
}

void DisplaySetup::DispLine1IntChange() {
  Guarded(c_.dialogs(), [&] {
    const int index = c_.form.DispLine1Int.itemIndex;
    Timer& timer = *c_.timers.DisplayIntervalTimer;
    if (index >= 0 && index < kNever) {
      timer.SetInterval(IntervalOf(index));
      timer.SetEnabled(true);
    } else if (index == kNever) {
      timer.SetInterval(kNeverInterval);
      timer.SetEnabled(false);
    }
    c_.ports.store.WriteInteger(setting::kDisplayUpdateInterval, index);
  });
}

void DisplaySetup::RestartAlternation() {
  const int index = c_.form.DispLine1Int.itemIndex;
  if (index == kNever) return;
  Timer& timer = *c_.timers.DisplayIntervalTimer;
  if (index >= 0 && index < kNever) timer.SetInterval(IntervalOf(index));
  timer.SetEnabled(true);
}

std::string DisplaySetup::ParameterText(int index) const {
  if (index >= 0 && index <= kLastSensor) {
    int32_t t = c_.sensors[index].temperature;
    if (!c_.IsCelsius) t = static_cast<int32_t>(CelsiusToFahrenheit(static_cast<float>(t)));
    std::string text = std::to_string(t);
    switch (c_.stored.unitConfig.characterSet) {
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
      return std::to_string(c_.cells.speed.load()) + "MHz";
    case kCpuLoad:
      return std::to_string(c_.cells.load.load()) + "%";
    case kBlank:
      return "    ";
    default:
      return {};
  }
}

void DisplaySetup::ComposeDisplayLine2() {
  Guarded(c_.dialogs(), [&] {
    const auto& p = c_.form.DispParam;
    c_.DisplayLine2Text = ParameterText(p[0].itemIndex) + " " + ParameterText(p[1].itemIndex) +
                          " " + ParameterText(p[2].itemIndex);
  });
  c_.catalogue.WriteLine2(c_.DisplayLine2Text);
}

void DisplaySetup::DispParamChange(int) {
  ComposeDisplayLine2();
  c_.pending.DisplayParamsPending = true;
}

void DisplaySetup::PrimaryTextComboBoxChange() {
  c_.pending.PrimaryTextPending = true;
}

void DisplaySetup::WarningHandlingComboBoxChange() {
  Guarded(c_.dialogs(), [&] {
    c_.ports.store.WriteInteger(setting::kWarningHandlingIndex,
                                c_.form.WarningHandlingComboBox.itemIndex);
  });
}

}  // namespace glacien::unitpanel
