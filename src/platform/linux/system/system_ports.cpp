/*
 * Builds the Linux system adapters, choosing between the real and the simulated ones by
 * `simulate`.
 */
#include "platform/linux/system/system_ports.h"

#include "platform/linux/system/logind_power.h"
#include "platform/linux/xdg_paths.h"
#include "platform/reporting_power.h"

namespace glacien::platform {

SystemPorts::SystemPorts(bool simulate, std::function<void(const std::string&)> report,
                         std::unique_ptr<unitpanel::Sound> alarmSound)
    : store(simulate ? ProgramFoldersOfThisProcess().simulatedSettingsFile
                     : ProgramFoldersOfThisProcess().settingsFile),
      sound(std::move(alarmSound)),
      logFolder(ProgramFoldersOfThisProcess().logFolder) {
  // Simulated power only passes each request to `report`; real power goes through logind.
  if (simulate)
    power = std::make_unique<ReportingPower>(std::move(report));
  else
    power = std::make_unique<LogindPower>();
  // There is no record without a runtime folder path, or under simulation.
  if (const auto recordFile = FileCountDownRecord::PathOfThisProcess(); recordFile && !simulate)
    countDownRecord = std::make_unique<FileCountDownRecord>(*recordFile);
}

}  // namespace glacien::platform
