#pragma once

#include <string>

#include "common/clock.h"

namespace glacien::unitpanel {

struct CentreContext;

// The unit's two display lines: line 1 alternates between two texts, line 2 is composed from
// live values at every poll. Also the page's alarm action choice.
class DisplaySetup {
 public:
  static constexpr Millis kDesignInterval{50000000};
  static constexpr Millis kNeverInterval{9999999};
  static constexpr int kNever = 7;

  explicit DisplaySetup(CentreContext& context) : c_(context) {}

  void DisplayIntervalTimerTimer();
  void DispLine1IntChange();
  void ComposeDisplayLine2();
  void DispParamChange(int parameter);  // 1..3
  void PrimaryTextComboBoxChange();
  void SecondaryTextComboBoxChange() {}  // goes out with the next alternation tick
  void WarningHandlingComboBoxChange();
  // Line 1 alternates again at the chosen interval (after the count-down held it).
  void RestartAlternation();

  // The alternation interval of list entry `index` (0..6), as set at start-up and on a choice.
  static Millis IntervalOf(int index);

 private:
  std::string ParameterText(int index) const;

  CentreContext& c_;
};

}  // namespace glacien::unitpanel
