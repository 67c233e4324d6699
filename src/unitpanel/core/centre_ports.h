#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/count_down_record.h"
#include "unitpanel/core/cpu_counters.h"
#include "unitpanel/core/launcher.h"
#include "unitpanel/core/settings_store.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/system_ports.h"
#include "usblink/usb_link.h"

namespace glacien {
class Worker;
}

namespace glacien::unitpanel {

struct LogPorts;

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
  // The CPU is sampled in the poll's own wake-up, over the interval since the previous poll,
  // instead of by a monitor thread with its own two-second cycle: for a front end whose only
  // reader of the figures is the unit's display line and the records, written once a poll.
  bool cpuSampledByPoll = false;
  // The operation and error logs; without them no record is written (tests of other topics).
  const LogPorts* logs = nullptr;
  // Where the requests run that may wait long for the system: the power-off and the error
  // report, each on a worker of its own, so that neither waits behind the other or the unit.
  // Null: on the loop's thread (tests in virtual time).
  Worker* powerWorker = nullptr;
  Worker* mailWorker = nullptr;
  // Starts the firmware updater, offered while the unit is in its boot firmware: the program
  // (found beside this one) and its arguments. Without a launcher or a program it is not offered.
  Launcher* launcher = nullptr;
  std::string updaterProgram{};
  std::vector<std::string> updaterArguments{};
  // Where a running count-down's deadline outlives the program, so that a restart takes it up;
  // without it every start counts down afresh.
  CountDownRecord* countDownRecord = nullptr;
};

}  // namespace glacien::unitpanel
