#pragma once

#include "unitpanel/core/control_centre.h"

namespace glacien::unitpanel {

// The tests' way inside the control centre: its state, its timers and the topics that the
// window reaches only through the centre's handlers.
struct CentreTestAccess {
  static CentreContext& Context(ControlCentre& c) { return c.c_; }
  static CentreTimers& Timers(ControlCentre& c) { return c.timers_; }
  static AlarmHandler& Alarms(ControlCentre& c) { return c.alarms_; }
  static TrayHint& Tray(ControlCentre& c) { return c.trayHint_; }
  static SettingsIo& Settings(ControlCentre& c) { return c.settings_; }
  static ChangePropagation& Propagation(ControlCentre& c) { return c.propagation_; }
  static ReportSetup& Report(ControlCentre& c) { return c.report_; }
  static Records& Logs(ControlCentre& c) { return *c.records_; }
  // What a second set of records for the same centre is made of (a new run over the same logs).
  static Records::Parts RecordsParts(ControlCentre& c) { return c.RecordsParts(); }
};

}  // namespace glacien::unitpanel
