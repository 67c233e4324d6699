#pragma once

#include <functional>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/cpu_cells.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/packet_catalogue.h"
#include "unitpanel/core/pending_flags.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// The unit's two display lines: line 1 alternates between two texts, line 2 is composed from
// live values at every poll. Also the page's alarm action choice.
class DisplaySetup {
 public:
  static constexpr Millis kDesignInterval{50000000};
  static constexpr Millis kNeverInterval{9999999};
  static constexpr int kNever = 7;

  struct Parts {
    FormModel& form;
    const Sensors& sensors;
    const UnitConfig& unitConfig;
    const CpuCells& cells;
    const bool& isCelsius;
    // Which of line 1's two texts goes out next.
    bool& showPrimaryNext;
    // Line 2 as last composed.
    std::string& line2Text;
    PendingFlags& pending;
    Timer& intervalTimer;
    // Writes the unit's display lines.
    PacketCatalogue& unit;
    SettingsStore& store;
    Dialogs& dialogs;
    // What line 1 shows when the primary text is due.
    std::function<std::string()> primaryLine1;
  };
  explicit DisplaySetup(Parts parts) : p_(std::move(parts)) {}

  void DisplayIntervalTimerTimer();
  void DispLine1IntChange();
  void ComposeDisplayLine2();
  void DispParamChange(int parameter);  // 1..3
  void PrimaryTextComboBoxChange();
  void SecondaryTextComboBoxChange();
  void WarningHandlingComboBoxChange();
  // Line 1 alternates again at the chosen interval (after the count-down held it).
  void RestartAlternation();

  // The alternation interval of list entry `index` (0..6), as set at start-up and on a choice.
  static Millis IntervalOf(int index);

 private:
  std::string ParameterText(int index) const;

  Parts p_;
};

}  // namespace glacien::unitpanel
