#include "unitpanel/core/change_propagation.h"

#include <utility>

namespace glacien::unitpanel {

void ChangePropagation::WriteChangesTimerTimer() {
  PendingFlags& p = p_.pending;
  // A flag is cleared before its work: a step that fails is reported there and not retried.
  auto step = [](bool& flag, auto&& work) {
    if (!flag) return;
    flag = false;
    work();
  };
  step(p.FansPending, [&] { p_.unit.WriteFanSettings(); });
  step(p.PrimaryTextPending, [&] { p_.unit.WriteLine1(p_.primaryLine1()); });
  step(p.DisplayParamsPending, p_.saveDisplayParameters);
  step(p.UnitPending, [&] { p_.unit.WriteUnitConfig(); });
  // The rows are taken before they are saved, so that what is stored is what protects; a row
  // that cannot be taken holds back only itself. A row's direction and limits are saved
  // together: after a save that failed, limits stored beside an old direction would read as
  // the opposite limits at the next start.
  bool rows = false;
  for (bool* flag : {&p.HighLowPending, &p.WarningLimitsPending, &p.ShutdownLimitsPending})
    rows = std::exchange(*flag, false) || rows;
  if (rows) {
    p_.applyEditedRows();
    p_.saveHighLow();
  }
  step(p.SensorNamesPending, p_.saveSensorNames);
  if (rows) {
    p_.saveWarningLimits();
    p_.saveShutdownLimits();
  }
  step(p.BootTempPending, p_.saveBootTemperature);
}

}  // namespace glacien::unitpanel
