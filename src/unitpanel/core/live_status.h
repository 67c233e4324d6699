#pragma once

#include <functional>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/history.h"
#include "unitpanel/core/protection.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// "23°C", or the converted whole degrees with "°F".
std::string TemperatureText(int32_t celsius, bool isCelsius);

// The System page: every live status reply drives it, and it decides on alarms and the
// protective shutdown. Also the status bar.
class LiveStatusView {
 public:
  struct Parts {
    FormModel& form;
    // The last live status reply; an unknown status code is replaced in it.
    LiveStatus& live;
    Sensors& sensors;
    const bool& isCelsius;
    // Whether the unit answers, and the protection's decision on each pass: written here.
    Connection& connection;
    ProtectionVerdict& verdict;
    StatusMessages& messages;
    History& history;
    const bool& terminating;
    Clock& clock;
    Shell& shell;
    Dialogs& dialogs;
    // The protection's decision on a pass, and carrying it out once the page shows it (the alarm
    // handler).
    std::function<const ProtectionVerdict&(const ProtectionInput&)> decide;
    std::function<void(const ProtectionVerdict&)> follow;
    // The user cancelled the power-off for the condition that lasts.
    std::function<bool()> shutdownCancelled;
  };
  explicit LiveStatusView(Parts parts) : p_(std::move(parts)) {}

  void DecodeUnitStatus();
  // A poll that brought no readings (no reply, or the boot firmware's): nothing on the page may
  // look live, and what was wrong stays shown.
  void ShowConnectionLost(Connection connection);
  void ShowSensorStates();
  void ShowTemperatures();
  void ShowFans();
  void StatusTimerTimer();
  // Whether a tick of the status timer now would change anything.
  bool StatusTimerHasWork() const;

 private:
  void ShowOverall(const std::string& unitCaption);
  void ShowStatusBar(const std::string& text);

  Parts p_;
  // The overall caption of the last pass with readings: the cause stays shown while the unit is
  // away.
  std::string lastCause_;
};

}  // namespace glacien::unitpanel
