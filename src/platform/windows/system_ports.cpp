#include "platform/windows/system_ports.h"

#include "platform/reporting_power.h"
#include "platform/windows/windows_places.h"
#include "platform/windows/windows_power.h"

namespace glacien::platform {

SystemPorts::SystemPorts(bool simulate, std::function<void(const std::string&)> report,
                         const std::filesystem::path& alarmWave)
    : sound(std::make_unique<WaveAlarmSound>(alarmWave)),
      logFolder(LogFolder()),
      timestampText(WindowsTimestampText) {
  if (simulate)
    power = std::make_unique<ReportingPower>(std::move(report));
  else
    power = std::make_unique<WindowsPower>();
}

}  // namespace glacien::platform
