#pragma once

#include <cstdint>

#include "common/dialogs.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/pending_flags.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// Celsius or Fahrenheit: the flag, the stored choice, the limits converted in place and the
// unit letter sent to the unit.
class UnitSwitch {
 public:
  struct Parts {
    FormModel& form;
    Sensors& sensors;
    // Carries the letter the unit's display uses.
    UnitConfig& unitConfig;
    // The unit the program shows: Celsius when true.
    bool& isCelsius;
    PendingFlags& pending;
    SettingsStore& store;
    Shell& shell;
    Dialogs& dialogs;
  };
  explicit UnitSwitch(const Parts& parts) : p_(parts) {}

  void FahrenheitRadioButtonClick();
  void CelsiusRadioButtonClick();
  // Converts every limit to the unit `celsius` chooses and stores them with the choice. When
  // the store refuses, nothing changes and the user is told: false.
  bool SwitchTemperatureUnit(bool celsius);
  // The unit's first packet 2 of the run: its display takes the unit the window shows, so that
  // line 2's values never stand beside the other letter.
  void UnitConfigRead();

 private:
  void Apply(bool celsius);
  // Writes the limits of `converted` and then the choice; a failed write puts back what was
  // written before it and is thrown on.
  void StoreTogether(bool celsius, const Sensors& converted);

  Parts p_;
};

}  // namespace glacien::unitpanel
