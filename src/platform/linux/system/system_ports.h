#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/file_count_down_record.h"
#include "platform/linux/file_settings_store.h"
#include "platform/linux/posix_log_files.h"
#include "platform/linux/system/proc_cpu_counters.h"
#include "platform/linux/system/sendmail_mail_system.h"
#include "platform/linux/xdg_launcher.h"
#include "unitpanel/core/log_manager.h"
#include "unitpanel/core/system_ports.h"

namespace glacien::platform {

// The control centre's system adapters on Linux, in one place for the window and the headless
// program; the Windows build has a SystemPorts of the same shape, so the front ends wire all alike.
struct SystemPorts {
  // With `simulate` the PC is never switched off (the request only goes to `report`) and the
  // settings are the simulation's own. `sound` plays the alarm: through Qt in the window, through
  // a player program without it.
  SystemPorts(bool simulate, std::function<void(const std::string&)> report,
              std::unique_ptr<unitpanel::Sound> sound);

  FileSettingsStore store;
  std::unique_ptr<unitpanel::Power> power;
  std::unique_ptr<unitpanel::Sound> sound;
  ProcCpuCounters cpuCounters;
  XdgLauncher launcher;
  SendmailMailSystem mailSystem;
  PosixLogFiles logFiles;
  std::filesystem::path logFolder;
  unitpanel::TimestampText timestampText = unitpanel::LocalTimestampText;
  // In the runtime folder; none with `simulate` (a simulated count-down must never carry over
  // to the real one) or without a runtime folder.
  std::unique_ptr<FileCountDownRecord> countDownRecord;
};

}  // namespace glacien::platform
