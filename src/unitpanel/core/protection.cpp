/*
 * Turns each pass's readings into the protective state and the actions the caller must carry out.
 * DecideProtection is pure: it rates each located sensor against its limits and the unit's status
 * code against the status table, then picks the overall condition and the sensor to show.
 * ProtectionMachine keeps the state between passes: source levels, lost sensors, cancellations and
 * the count-down. Pass starts or stops the count-down; Tick turns an elapsed round into a
 * power-off request and a due notice into a step; PowerOffAnswer schedules the notice. Every
 * method returns steps and does no I/O itself.
 */
#include "unitpanel/core/protection.h"

#include <algorithm>
#include <utility>

#include "unitpanel/core/status_table.h"
#include "unitpanel/core/temperature_units.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {

// Readings are compared in Celsius, so limits written in Fahrenheit are converted first; the cast
// truncates toward zero.
int32_t InCelsius(int32_t limit, bool isCelsius) {
  if (isCelsius) return limit;
  return static_cast<int32_t>(FahrenheitToCelsius(static_cast<float>(limit)));
}

Condition SensorCondition(const SensorData& s, bool isCelsius) {
  const int32_t warning = InCelsius(s.warningLimit, isCelsius);
  const int32_t shutDown = InCelsius(s.shutDownLimit, isCelsius);
  // Limits are inclusive: a "higher" sensor with a shut-down limit of 80 is critical at exactly
  // 80. Shut-down is tested first, so a reading past both limits is critical.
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
  const Condition unitCondition = unit.condition;
  v.unit = unitCondition;
  for (int i = 0; i < kSensorCount; ++i) {
    // A lost sensor's kept condition stands in for its reading, and the sensor counts as evaluated
    // even though it is not located.
    if (in.kept[i] != Condition::kUnknown) {
      v.evaluated[i] = true;
      v.sensors[i] = in.kept[i];
      continue;
    }
    // Sensors without a location are not evaluated and keep the default kNormal.
    v.evaluated[i] = PresenceOf(in.sensors[i]) == Presence::kLocated;
    if (v.evaluated[i]) v.sensors[i] = SensorCondition(in.sensors[i], in.isCelsius);
  }

  // When several sensors are critical, the lowest-numbered one is shown.
  int firstCritical = -1;
  for (int i = 0; i < kSensorCount && firstCritical < 0; ++i)
    if (v.sensors[i] == Condition::kCritical) firstCritical = i;

  // A critical unit leaves shownSensor at -1, so the unit's own caption wins over any sensor. If
  // the unit is in some other non-Normal, non-warning state, a warning on sensors 2 to 5 leaves
  // overall at kNormal.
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
  // Unknown codes are replaced before the comparison with kFirstFaultStatus. A critical overall by
  // itself does not set alarmAction.
  const uint8_t code = IsKnownUnitStatus(in.statusCode) ? in.statusCode : kUnknownStatusReplacement;
  v.alarmAction = code >= kFirstFaultStatus || v.overall == Condition::kWarning;
  v.countDown = v.overall == Condition::kCritical ? CountDownStep::kRun : CountDownStep::kStop;
  return v;
}

namespace {

bool Alarming(Condition c) {
  return c == Condition::kWarning || c == Condition::kCritical;
}

// A source's new level; a cancel ends with the critical condition it was given for.
void Follow(SourceState& source, Condition level, Millis now) {
  // Leaving critical clears the cancellation, so a later critical condition counts down again. Any
  // change of level restarts `since`.
  if (level == source.level) return;
  if (source.level == Condition::kCritical) source.cancelled = false;
  source.level = level;
  source.since = now;
}

}  // namespace

bool ProtectionMachine::ActiveCritical() const {
  for (const SourceState& s : s_.sources)
    if (s.level == Condition::kCritical && !s.cancelled) return true;
  return false;
}

bool ProtectionMachine::CancelledConditionLasts() const {
  for (const SourceState& s : s_.sources)
    if (s.level == Condition::kCritical && s.cancelled) return true;
  return false;
}

void ProtectionMachine::StartCountDown(Millis now, ProtectionSteps& steps, Millis left) {
  s_.countingDown = true;
  // Back-dates the round so that it ends `left` from now. For example, now 10000 and left 5000
  // give roundStarted -165000, and Tick requests power-off from 14900.
  s_.roundStarted = now - (kCountDown - left);
  s_.clearPasses = 0;
  // A request still awaiting its answer is not forgotten by a new round.
  if (s_.powerOff != PowerOffState::kAwaitingAnswer) s_.powerOff = PowerOffState::kNone;
  steps.push_back({ProtectionAction::kStartCountDown});
}

ProtectionSteps ProtectionMachine::Pass(const ProtectionInput& input, Millis now) {
  ProtectionSteps steps;
  const Connection was = s_.connection;
  s_.connection = input.connection;
  if (input.connection != Connection::kConnected) {
    // Nothing new is known: every condition holds and stays shown, a running count-down goes on,
    // none starts.
    ProtectionVerdict v = s_.verdict;
    v.countDown = CountDownStep::kHold;
    v.alarmAction = false;
    if (input.connection == Connection::kBootFirmware) {
      // The unit does not cool: that is an alarm in itself.
      v.alarmAction = true;
      if (!Alarming(v.overall)) v.overall = Condition::kWarning;
      // kBootFirmware is emitted only on entering that state, not on every silent pass.
      if (was != Connection::kBootFirmware) steps.push_back({ProtectionAction::kBootFirmware});
    } else if (!Alarming(v.overall)) {
      v.overall = Condition::kUnknown;
    }
    // Nothing tells that the condition has gone: the count-down goes on where it was.
    if (const std::optional<Millis> left = std::exchange(s_.resumeLeft, std::nullopt)) {
      if (!s_.countingDown) StartCountDown(now, steps, *left);
    }
    s_.verdict = v;
    return steps;
  }

  // The input is copied so that kept conditions can be filled in for lost sensors.
  ProtectionInput in = input;
  for (int i = 0; i < kSensorCount; ++i) {
    SourceState& source = s_.sources[i];
    const SensorData& sensor = in.sensors[i];
    const Presence presence = PresenceOf(sensor);
    // A sensor that stops reading but still has a location keeps its alarming level. kSensorLost
    // is emitted only on the first such pass.
    if (presence == Presence::kNotFitted && HasLocation(sensor) &&
        (source.lost || Alarming(source.level))) {
      in.kept[i] = source.level;
      if (!source.lost) steps.push_back({ProtectionAction::kSensorLost, i});
      source.lost = true;
    } else if (source.lost) {
      source.lost = false;
      if (presence == Presence::kLocated) steps.push_back({ProtectionAction::kSensorFound, i});
    }
  }
  ProtectionVerdict v = DecideProtection(in);
  for (int i = 0; i < kSensorCount; ++i)
    Follow(s_.sources[i], v.evaluated[i] ? v.sensors[i] : Condition::kNormal, now);
  SourceState& unit = s_.sources[kUnitSource];
  // The level does not change here, so Follow would not reset it; a different critical code must
  // be treated as fresh by hand.
  if (v.unit == Condition::kCritical && unit.level == Condition::kCritical &&
      unit.code != in.statusCode) {
    // Another critical state of the unit: a condition of its own.
    unit.cancelled = false;
    unit.since = now;
  }
  Follow(unit, v.unit, now);
  unit.code = in.statusCode;

  // The resumed time is taken on every connected pass. It is used only if an active critical
  // condition starts the count-down; otherwise it is dropped.
  const std::optional<Millis> resumed = std::exchange(s_.resumeLeft, std::nullopt);
  if (ActiveCritical()) {
    s_.clearPasses = 0;
    if (!s_.countingDown) StartCountDown(now, steps, resumed.value_or(kCountDown));
  } else if (s_.countingDown && ++s_.clearPasses >= kClearPassesToStop) {
    s_.countingDown = false;
    s_.clearPasses = 0;
    steps.push_back({ProtectionAction::kStopCountDown});
  }
  v.countDown = s_.countingDown ? CountDownStep::kRun : CountDownStep::kStop;
  s_.verdict = v;
  return steps;
}

ProtectionSteps ProtectionMachine::Cancel(Millis, std::vector<int>* cancelled) {
  // With nothing counting down, Cancel changes nothing and returns no step.
  if (!s_.countingDown) return {};
  for (int i = 0; i < kSourceCount; ++i) {
    SourceState& source = s_.sources[i];
    if (source.level != Condition::kCritical || source.cancelled) continue;
    source.cancelled = true;
    if (cancelled != nullptr) cancelled->push_back(i);
  }
  s_.countingDown = false;
  s_.clearPasses = 0;
  s_.verdict.countDown = CountDownStep::kStop;
  return {{ProtectionAction::kCancelled}};
}

ProtectionSteps ProtectionMachine::Tick(Millis now) {
  // A timer may fire a little early; the round is over within this of its end.
  constexpr Millis kEarlyFire{100};
  ProtectionSteps steps;
  // While an answer is awaited, no further request goes out. The check allows for kEarlyFire, so a
  // timer due at 180000 that fires at 179950 still ends the round.
  if (s_.countingDown && s_.powerOff != PowerOffState::kAwaitingAnswer &&
      now - s_.roundStarted >= kCountDown - kEarlyFire) {
    s_.powerOff = PowerOffState::kAwaitingAnswer;
    s_.powerOffRequestedAt = now;
    s_.roundStarted = now;  // while the condition lasts, the request repeats a round later
    steps.push_back({ProtectionAction::kRequestPowerOff});
  }
  if (s_.noticeDue && now >= *s_.noticeDue - kEarlyFire) {
    s_.noticeDue.reset();
    steps.push_back({ProtectionAction::kSendNotice});
  }
  return steps;
}

ProtectionSteps ProtectionMachine::PowerOffAnswer(bool accepted, Millis now) {
  // A late or repeated answer is ignored.
  if (s_.powerOff != PowerOffState::kAwaitingAnswer) return {};
  if (!accepted) {
    s_.powerOff = PowerOffState::kRefused;
    return {{ProtectionAction::kPowerOffRefused}};
  }
  s_.powerOff = PowerOffState::kAccepted;
  // The notice is due 10 s after the request, or at once if the answer came later. A request at 0
  // answered at 3000 gives 10000; answered at 12000, it gives 12000.
  s_.noticeDue = std::max(now, s_.powerOffRequestedAt + kNoticeDelay);
  return {};
}

void ProtectionMachine::Resume(Millis left) {
  // A deadline passed by more than kResumeTolerance is dropped: left -200000 is ignored. Otherwise
  // it is clamped, so -1000 becomes 5000 and 200000 becomes 180000.
  if (s_.countingDown || left < -kResumeTolerance) return;
  s_.resumeLeft = std::clamp(left, kResumedAtLeast, kCountDown);
}

ProtectionSteps ProtectionMachine::Closing() {
  if (!s_.noticeDue) return {};
  // Resetting noticeDue keeps Tick from sending the notice a second time.
  s_.noticeDue.reset();
  return {{ProtectionAction::kSendNotice}};
}

std::optional<int> ProtectionMachine::SecondsLeft(Millis now) const {
  if (!s_.countingDown) return std::nullopt;
  const Millis left = std::max(Millis(0), kCountDown - (now - s_.roundStarted));
  // Rounds up: 1500 ms left shows as 2, and exactly 0 shows as 0.
  return static_cast<int>((left.count() + 999) / 1000);
}

}  // namespace glacien::unitpanel
