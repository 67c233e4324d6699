#pragma once

#include <string>

#include "common/dialogs.h"
#include "unitpanel/core/cpu_cells.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// The tray icon's hint: the chosen reading, or the unit's state text during an alarm.
class TrayHint {
 public:
  static constexpr size_t kMaxHint = 63;

  struct Parts {
    const FormModel& form;
    const Sensors& sensors;
    // The reading chosen is kept here for the CPU monitor's thread too.
    CpuCells& cells;
    const bool& isCelsius;
    // The unit's state while an alarm lasts; empty otherwise.
    const std::string& alarmText;
    TrayIcon& tray;
    Dialogs& dialogs;
  };
  explicit TrayHint(const Parts& parts) : p_(parts) {}

  void UpdateTrayHint();
  void IconShowComboBoxChange();
  std::string ReadingText() const;
  const std::string& hint() const { return hint_; }

 private:
  Parts p_;
  std::string hint_;
};

}  // namespace glacien::unitpanel
