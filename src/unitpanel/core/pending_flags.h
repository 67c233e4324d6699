#pragma once

namespace glacien::unitpanel {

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

  bool Any() const {
    return FansPending || PrimaryTextPending || DisplayParamsPending || UnitPending ||
           HighLowPending || SensorNamesPending || WarningLimitsPending || ShutdownLimitsPending ||
           BootTempPending;
  }

  void SetAll(bool value) {
    FansPending = PrimaryTextPending = DisplayParamsPending = UnitPending = HighLowPending =
        SensorNamesPending = WarningLimitsPending = ShutdownLimitsPending = BootTempPending = value;
  }
};

}  // namespace glacien::unitpanel
