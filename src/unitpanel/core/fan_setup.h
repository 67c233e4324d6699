#pragma once

#include <string>

#include "common/dialogs.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/pending_flags.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// Fan modes, manual speeds and the boot temperature list.
class FanSetup {
 public:
  static constexpr int kMaximumFanSpeed = 2100;

  struct Parts {
    FormModel& form;
    // The speeds the unit is sent.
    FanSettings& fans;
    const bool& isCelsius;
    PendingFlags& pending;
    Dialogs& dialogs;
  };
  explicit FanSetup(const Parts& parts) : p_(parts) {}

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

  Parts p_;
};

}  // namespace glacien::unitpanel
