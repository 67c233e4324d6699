#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/cpu_monitor.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/history.h"
#include "unitpanel/core/packet_catalogue.h"
#include "unitpanel/core/packet_exchange.h"
#include "unitpanel/core/protection.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/system_ports.h"
#include "unitpanel/core/unit_records.h"
#include "usblink/usb_link.h"

namespace glacien::unitpanel {

// The world as the control centre's core sees it.
struct CentrePorts {
  Clock& clock;
  TimerService& timers;
  EventQueue& events;
  Dialogs& dialogs;
  SettingsStore& store;
  Power& power;
  Sound& sound;
  TrayIcon& tray;
  Shell& shell;
  usb::UsbLink& link;
  // The CPU's counters; without them no CPU monitor runs (tests of other topics).
  CpuCounters* cpuCounters = nullptr;
  // The desktop's notifications; without them the alarm is shown in the window and tray only.
  AlarmNotifier* notifier = nullptr;
  // Where the CPU monitor hands its results; `events` when null. They feed only what a window
  // shows (the unit's display line and the records read the cells), so a front end without one
  // may take them whenever its loop wakes anyway rather than be woken for them.
  EventQueue* cpuResults = nullptr;
};

// Settings groups changed since the last propagation tick, in the order the tick works them off.
struct PendingFlags {
  bool FansPending = false;
  bool PrimaryTextPending = false;
  bool DisplayParamsPending = false;
  bool UnitPending = false;
  bool HighLowPending = false;
  bool SensorNamesPending = false;
  bool WarningLimitsPending = false;
  bool ShutdownLimitsPending = false;
  bool BootTempPending = false;

  void SetAll(bool value) {
    FansPending = PrimaryTextPending = DisplayParamsPending = UnitPending = HighLowPending =
        SensorNamesPending = WarningLimitsPending = ShutdownLimitsPending = BootTempPending = value;
  }
};

struct CentreTimers {
  std::unique_ptr<Timer> WriteChangesTimer;
  std::unique_ptr<Timer> DisplayIntervalTimer;
  std::unique_ptr<Timer> MaintainTimer;
  std::unique_ptr<Timer> HoursRunTimer;
  std::unique_ptr<Timer> UpdateDataTimer;
  std::unique_ptr<Timer> StatusTimer;
  std::unique_ptr<Timer> ShutDownTimer;
  std::unique_ptr<Timer> BlinkTimer;
  // One shot: the unit learns of the power-off request a while after it went out.
  std::unique_ptr<Timer> ShutdownNoticeTimer;
};

// Everything the control centre owns for the life of the process. The topic objects share it;
// all of it is touched on the GUI thread only, except the atomics.
struct CentreContext {
  explicit CentreContext(const CentrePorts& p)
      : ports(p),
        catalogue(stored, sensors, p.dialogs,
                  [this](const uint8_t* frame) { exchange.ExchangePacket(frame); }),
        exchange(
            p.link,
            [this](uint8_t packet, std::span<const uint8_t> payload) {
              catalogue.OnReply(packet, payload);
            },
            messages, p.dialogs) {}

  CentrePorts ports;
  FormModel form;
  Sensors sensors;
  StoredPackets stored;
  StatusMessages messages;
  PendingFlags pending;
  CentreTimers timers;
  PacketCatalogue catalogue;
  PacketExchange exchange;
  History history;

  bool IsCelsius = true;
  bool CreationComplete = false;
  bool ShowPrimaryNext = true;
  bool terminating = false;
  std::string DisplayLine2Text;
  std::string TrayAlarmText;
  // Whether the unit answers; readings are unknown while it does not.
  Connection connection = Connection::kConnected;
  // The last pass's decision.
  ProtectionVerdict verdict;
  // What the unit's line 1 shows instead of the user's primary text (the count-down's warning).
  std::optional<std::string> line1Override;
  // Shared with the CPU monitor thread.
  CpuCells cells;

  void Say(const std::string& message) { messages.push_back(message); }
  // What the unit's line 1 shows when the primary text is due.
  std::string PrimaryLine1() const { return line1Override.value_or(form.PrimaryTextComboBox.text); }
  Dialogs& dialogs() { return ports.dialogs; }
};

}  // namespace glacien::unitpanel
