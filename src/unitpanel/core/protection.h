#pragma once

#include <array>
#include <cstdint>

#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// How the program sees the unit: answering, attached but silent, or gone from the port.
enum class Connection { kConnected, kNotResponding, kNotConnected };

enum class Condition { kNormal, kWarning, kCritical, kUnknown };

// What the protective count-down is to do after a pass.
enum class CountDownStep { kRun, kStop, kHold };

struct ProtectionInput {
  uint8_t statusCode = 1;  // as the unit reported it
  Sensors sensors;         // readings, locations, directions, limits
  bool isCelsius = true;   // the unit the limits are written in
  Connection connection = Connection::kConnected;
};

struct ProtectionVerdict {
  // Per sensor: kNormal also for a sensor that is not evaluated (no location set).
  std::array<Condition, kSensorCount> sensors{};
  std::array<bool, kSensorCount> evaluated{};
  Condition overall = Condition::kNormal;
  // The sensor whose state the overall status shows (its caption replaces the unit's); -1: the
  // unit's own state (or the connection) is shown.
  int shownSensor = -1;
  // The user's chosen alarm action is due on this pass.
  bool alarmAction = false;
  CountDownStep countDown = CountDownStep::kStop;
};

// The one decision of the protection. Pure: everything shown, sounded, recorded or powered off
// follows from its result.
ProtectionVerdict DecideProtection(const ProtectionInput& input);

}  // namespace glacien::unitpanel
