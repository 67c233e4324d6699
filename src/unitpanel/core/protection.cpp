#include "unitpanel/core/protection.h"

#include "unitpanel/core/status_table.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

Condition UnitCondition(const UnitStatusEntry& entry) {
  if (entry.colour == colour::kRed) return Condition::kCritical;
  if (entry.colour == colour::kOrange) return Condition::kWarning;
  return Condition::kNormal;
}

int32_t InCelsius(int32_t limit, bool isCelsius) {
  if (isCelsius) return limit;
  return static_cast<int32_t>(FahrenheitToCelsius(static_cast<float>(limit)));
}

Condition SensorCondition(const SensorData& s, bool isCelsius) {
  const int32_t warning = InCelsius(s.warningLimit, isCelsius);
  const int32_t shutDown = InCelsius(s.shutDownLimit, isCelsius);
  const bool pastShutDown = s.higher ? s.temperature >= shutDown : s.temperature <= shutDown;
  const bool pastWarning = s.higher ? s.temperature >= warning : s.temperature <= warning;
  if (pastShutDown) return Condition::kCritical;
  return pastWarning ? Condition::kWarning : Condition::kNormal;
}

}  // namespace

ProtectionVerdict DecideProtection(const ProtectionInput& in) {
  ProtectionVerdict v;
  if (in.connection != Connection::kConnected) {
    // Nothing is known; a count-down already running goes on, none starts.
    v.sensors.fill(Condition::kUnknown);
    v.overall = Condition::kUnknown;
    v.countDown = CountDownStep::kHold;
    return v;
  }
  const UnitStatusEntry& unit = LookUpUnitStatus(in.statusCode);
  const Condition unitCondition = UnitCondition(unit);
  for (int i = 0; i < kSensorCount; ++i) {
    v.evaluated[i] = PresenceOf(in.sensors[i]) == Presence::kLocated;
    if (v.evaluated[i]) v.sensors[i] = SensorCondition(in.sensors[i], in.isCelsius);
  }

  int firstCritical = -1;
  for (int i = 0; i < kSensorCount && firstCritical < 0; ++i)
    if (v.sensors[i] == Condition::kCritical) firstCritical = i;

  if (unitCondition == Condition::kCritical) {
    v.overall = Condition::kCritical;
  } else if (firstCritical >= 0) {
    // A sensor past its shut-down limit protects the PC whatever the unit reports.
    v.overall = Condition::kCritical;
    v.shownSensor = firstCritical;
  } else if (unitCondition == Condition::kWarning) {
    v.overall = Condition::kWarning;
  } else if (v.sensors[0] == Condition::kWarning) {
    v.overall = Condition::kWarning;
    v.shownSensor = 0;
  } else if (unit.caption == std::string(text::kNormal)) {
    // A warning of sensors 2 to 5 shows only over the plain "Normal" state.
    for (int i = 1; i < kSensorCount && v.shownSensor < 0; ++i)
      if (v.sensors[i] == Condition::kWarning) v.shownSensor = i;
    if (v.shownSensor >= 0) v.overall = Condition::kWarning;
  }
  const uint8_t code = IsKnownUnitStatus(in.statusCode) ? in.statusCode : kUnknownStatusReplacement;
  v.alarmAction = code >= kFirstFaultStatus || v.overall == Condition::kWarning;
  v.countDown = v.overall == Condition::kCritical ? CountDownStep::kRun : CountDownStep::kStop;
  return v;
}

}  // namespace glacien::unitpanel
