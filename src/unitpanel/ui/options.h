#pragma once

#include <optional>
#include <string>

namespace glacien::unitpanel::ui {

struct UnitpanelOptions {
  bool headless = false;
  bool simulate = false;
  std::string scenario;
  std::string trace;
  // A unit that is not there yet is no error (the start at login).
  bool waitForUnit = false;
  // Ask the running control centre to cancel its count-down, and end.
  bool cancelShutdown = false;
  // Without a window: only the changes of condition and the count-down.
  bool quiet = false;
  // The system service: the state and the cancel go on the system bus, not the session bus.
  bool systemBus = false;
  // Ask the running control centre for its state, and end: all of it, or the value of
  // `statusKey`, or all of it as JSON.
  bool status = false;
  std::string statusKey;
  bool json = false;
  // With --status: the state as OpenMetrics text (--format=prometheus).
  bool prometheus = false;
  // With --status: the state again after every poll, until interrupted.
  bool follow = false;
  // Where the running control centre writes its metrics after every poll (node_exporter's
  // textfile folder), for this run; without the option the setting's folder, if any. Given
  // empty, nothing is written.
  bool hasPrometheusTextfile = false;
  std::string prometheusTextfile;
};

inline constexpr const char* kPrometheusTextfileOption = "--prometheus-textfile";

inline constexpr const char* kWaitForUnitOption = "--wait-for-unit";
inline constexpr const char* kSystemBusOption = "--system-bus";
// What a second start says before it ends.
inline constexpr const char* kAlreadyRunning =
    "unitpanel: the control centre already runs for this user. A window comes to the front by "
    "itself; a headless one (the service) is stopped with 'systemctl --user stop "
    "glacien-unitpanel'.";

// The control centre's command line, the same on every platform. Nothing when the program
// should end at once (help, version, a wrong option) with `exitCode`; messages are printed
// already.
std::optional<UnitpanelOptions> ParseUnitpanelOptions(int argc, const char* const* argv,
                                                      int& exitCode);

}  // namespace glacien::unitpanel::ui
