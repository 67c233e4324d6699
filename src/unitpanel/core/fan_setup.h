#pragma once

#include <string>

namespace glacien::unitpanel {

struct CentreContext;

// Fan modes, manual speeds and the boot temperature list.
class FanSetup {
 public:
  static constexpr int kMaximumFanSpeed = 2100;

  explicit FanSetup(CentreContext& context) : c_(context) {}

  void FrontFanModeComboBoxChange() { FanModeChange(false); }
  void RearFanModeComboBoxChange() { FanModeChange(true); }
  // Only for a slider the user moved; a position set from code changes no speed.
  void FrontFanManualChange() { FanManualChange(false); }
  void RearFanManualChange() { FanManualChange(true); }
  void BootTempComboBoxChange();
  // The boot temperature list item `index` as drawn: its Celsius text, or converted.
  std::string BootTempComboBoxDrawItem(int index) const;
  // Both sliders at the middle of the speeds the unit was last sent, so that "Manual" starts
  // where the fans run.
  void PlaceSlidersAtSpeeds();

 private:
  void FanModeChange(bool rear);
  void FanManualChange(bool rear);

  CentreContext& c_;
};

}  // namespace glacien::unitpanel
