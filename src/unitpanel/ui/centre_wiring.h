#pragma once

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/centre_ports.h"
#include "unitpanel/core/disk_worker.h"
#include "unitpanel/core/log_size_dialogs.h"
#include "unitpanel/core/records.h"
#include "unitpanel/core/shell.h"
#include "usblink/usb_link.h"

namespace glacien::unitpanel::ui {

// Where a platform's system adapters (its SystemPorts, of one shape on every platform) go among
// the control centre's ports: the same for the window, the headless program and the Windows
// console. Each front end adds what is its own (the notifier, a queue for the CPU results).
template <typename System>
LogPorts LogPortsOf(System& system, DiskWorker& disk, LogSizeDialogs& questions) {
  return {system.launcher, system.logFiles,  disk,
          questions,       system.logFolder, system.timestampText};
}

template <typename System, typename Runtime>
CentrePorts CentrePortsOf(System& system, Runtime& runtime, Dialogs& dialogs, TrayIcon& tray,
                          Shell& shell, usb::UsbLink& link, const LogPorts& logs) {
  return {.clock = runtime,
          .timers = runtime,
          .events = runtime,
          .dialogs = dialogs,
          .store = system.store,
          .power = *system.power,
          .sound = *system.sound,
          .tray = tray,
          .shell = shell,
          .link = link,
          .cpuCounters = &system.cpuCounters,
          .logs = &logs,
          .launcher = &system.launcher};
}

}  // namespace glacien::unitpanel::ui
