/*
 * Builds the Windows adapters: the simulate flag picks the registry key for the settings and
 * whether a power-off is real or only reported; all other members are the same either way.
 */
#include "platform/windows/system_ports.h"

#include "platform/reporting_power.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_places.h"
#include "platform/windows/windows_power.h"

namespace glacien::platform {

SystemPorts::SystemPorts(bool simulate, std::function<void(const std::string&)> report,
                         const std::filesystem::path& alarmWave)
    : store(HKEY_CURRENT_USER, Widen(simulate ? kSimulateSettingsKey : unitpanel::kSettingsKey)),
      sound(std::make_unique<WaveAlarmSound>(alarmWave)),
      logFolder(LogFolder()),
      timestampText(WindowsTimestampText) {
  // `report` is used only by the simulated power; otherwise it is dropped.
  if (simulate)
    power = std::make_unique<ReportingPower>(std::move(report));
  else
    power = std::make_unique<WindowsPower>();
}

}  // namespace glacien::platform
