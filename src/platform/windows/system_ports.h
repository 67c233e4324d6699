#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/windows/mapi_mail_system.h"
#include "platform/windows/registry_settings_store.h"
#include "platform/windows/shell_launcher.h"
#include "platform/windows/wave_alarm_sound.h"
#include "platform/windows/windows_cpu_counters.h"
#include "platform/windows/windows_log_files.h"
#include "unitpanel/core/log_manager.h"
#include "unitpanel/core/system_ports.h"

namespace glacien::platform {

// The control centre's system adapters on Windows, in one place; the Linux build has a
// SystemPorts of the same shape, so the front ends wire both alike.
struct SystemPorts {
  // With `simulate` the PC is never switched off (the request only goes to `report`) and the
  // settings are those of the simulated unit's own key.
  SystemPorts(bool simulate, std::function<void(const std::string&)> report,
              const std::filesystem::path& alarmWave);

  RegistrySettingsStore store;
  std::unique_ptr<unitpanel::Power> power;
  std::unique_ptr<unitpanel::Sound> sound;
  WindowsCpuCounters cpuCounters;
  ShellLauncher launcher;
  MapiMailSystem mailSystem;
  WindowsLogFiles logFiles;
  std::filesystem::path logFolder;
  unitpanel::TimestampText timestampText;
};

}  // namespace glacien::platform
