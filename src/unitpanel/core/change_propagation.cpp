#include "unitpanel/core/change_propagation.h"

#include "unitpanel/core/control_centre.h"

namespace glacien::unitpanel {

void ChangePropagation::WriteChangesTimerTimer() {
  PendingFlags& p = c_.pending;
  SettingsIo& settings = centre_.settings;
  // A flag is cleared before its work: a step that fails is reported there and not retried.
  auto step = [](bool& flag, auto&& work) {
    if (!flag) return;
    flag = false;
    work();
  };
  step(p.FansPending, [&] { c_.catalogue.WriteFanSettings(); });
  step(p.PrimaryTextPending, [&] { c_.catalogue.WriteLine1(c_.PrimaryLine1()); });
  step(p.DisplayParamsPending, [&] { settings.SaveDisplayParameters(); });
  step(p.UnitPending, [&] { c_.catalogue.WriteUnitConfig(); });
  // A row half-way through its edit waits, with its flags, for a later tick.
  const bool rowsEdited = p.HighLowPending || p.WarningLimitsPending || p.ShutdownLimitsPending;
  const bool rowsComplete = !rowsEdited || centre_.sensorSetup.ApplyEditedRows();
  if (rowsComplete) step(p.HighLowPending, [&] { settings.SaveHighLow(); });
  step(p.SensorNamesPending, [&] { settings.SaveSensorNames(); });
  if (rowsComplete) {
    step(p.WarningLimitsPending, [&] { settings.SaveWarningLimits(); });
    step(p.ShutdownLimitsPending, [&] { settings.SaveShutdownLimits(); });
  }
  step(p.BootTempPending, [&] { settings.SaveBootTemperature(); });
}

}  // namespace glacien::unitpanel
