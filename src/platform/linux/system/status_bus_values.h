#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "unitpanel/core/status_report.h"

namespace glacien::platform {

// The control centre's state on the session bus. The version is in the names: a change that is
// not an addition gets a new name beside this one.
inline constexpr const char* kStatusBusName = "io.github.glacien.UnitPanel1";
inline constexpr const char* kStatusBusPath = "/io/github/glacien/UnitPanel1";
inline constexpr const char* kStatusBusInterface = "io.github.glacien.UnitPanel1";

// What the loop thread hands over after a poll or a cancel: the report, and which of the
// protection's sources (a bit each) the user has cancelled, which tells a count-down that was
// cancelled from one that ended because its condition cleared.
struct StatusSnapshot {
  unitpanel::StatusReport report;
  unsigned cancelledSources = 0;
};
// Made on the control centre's own thread.
StatusSnapshot MakeStatusSnapshot(const unitpanel::ControlCentre& centre);

// Values as the bus carries them. A sensor is a dictionary (a{sv}), so that fields can be added
// as they are to the JSON, and an unknown temperature is left out rather than given a number.
using SensorField = std::variant<bool, int32_t, std::string>;
using SensorFields = std::vector<std::pair<std::string, SensorField>>;
using BusValue = std::variant<bool, int32_t, int64_t, std::string, std::vector<SensorFields>>;

struct BusProperty {
  std::string name;
  BusValue value;
  bool operator==(const BusProperty&) const = default;
};
using BusProperties = std::vector<BusProperty>;

// Every property of the interface, in the order the introspection data lists them. A number
// that is not known (no count-down, no reading, the unit away) is -1. Texts are UTF-8.
BusProperties StatusProperties(const unitpanel::StatusReport& report);
// The properties of `now` whose value is not the one in `before`.
BusProperties ChangedProperties(const BusProperties& before, const BusProperties& now);

struct BusSignal {
  std::string name;
  std::vector<BusValue> args;
  bool operator==(const BusSignal&) const = default;
};
// The interface's signals for the step from `before` to `now`: ConditionChanged(condition,
// previous), CountdownStarted(seconds), CountdownEnded(), CountdownCancelled().
std::vector<BusSignal> StatusSignals(const StatusSnapshot& before, const StatusSnapshot& now);

}  // namespace glacien::platform
