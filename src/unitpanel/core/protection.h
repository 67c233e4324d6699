#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/clock.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// How the program sees the unit: answering, attached but silent, gone from the port, or answering
// from its boot firmware (it then neither cools nor measures).
enum class Connection { kConnected, kNotResponding, kNotConnected, kBootFirmware };

enum class Condition { kNormal, kWarning, kCritical, kUnknown };

// What the protective count-down is to do after a pass.
enum class CountDownStep { kRun, kStop, kHold };

// The things whose condition the protection follows: the five sensors, then the unit's own state.
inline constexpr int kUnitSource = kSensorCount;
inline constexpr int kSourceCount = kSensorCount + 1;

struct ProtectionInput {
  uint8_t statusCode = 1;  // as the unit reported it
  Sensors sensors;         // readings, locations, directions, limits
  bool isCelsius = true;   // the unit the limits are written in
  Connection connection = Connection::kConnected;
  // Per sensor: the condition a sensor that stopped reading keeps (kUnknown: none kept). Such a
  // sensor counts as evaluated with that condition.
  std::array<Condition, kSensorCount> kept{Condition::kUnknown, Condition::kUnknown,
                                           Condition::kUnknown, Condition::kUnknown,
                                           Condition::kUnknown};
};

struct ProtectionVerdict {
  // Per sensor: kNormal also for a sensor that is not evaluated (no location set).
  std::array<Condition, kSensorCount> sensors{};
  std::array<bool, kSensorCount> evaluated{};
  // The unit's own state.
  Condition unit = Condition::kNormal;
  Condition overall = Condition::kNormal;
  // The sensor whose state the overall status shows (its caption replaces the unit's); -1: the
  // unit's own state (or the connection) is shown.
  int shownSensor = -1;
  // The user's chosen alarm action is due on this pass.
  bool alarmAction = false;
  CountDownStep countDown = CountDownStep::kStop;
};

// One pass's evaluation of the readings against the limits and the unit's state table. Pure.
ProtectionVerdict DecideProtection(const ProtectionInput& input);

// Where the power-off request stands.
enum class PowerOffState { kNone, kAwaitingAnswer, kAccepted, kRefused };

// What the protection follows of one source between passes.
struct SourceState {
  Condition level = Condition::kNormal;
  Millis since{0};
  // A sensor that stopped reading while in warning or critical: its last level holds until it
  // reads again.
  bool lost = false;
  // The user cancelled the count-down for this condition; holds only while it stays critical.
  bool cancelled = false;
  // For the unit: the status code that made it critical (another critical code is a new one).
  uint8_t code = 0;
};

struct ProtectionState {
  std::array<SourceState, kSourceCount> sources{};
  Connection connection = Connection::kConnected;
  bool countingDown = false;
  // Start of the running round of the count-down: its start, or the last power-off request.
  Millis roundStarted{0};
  // Passes in a row without an uncancelled critical condition while the count-down runs.
  int clearPasses = 0;
  PowerOffState powerOff = PowerOffState::kNone;
  Millis powerOffRequestedAt{0};
  // The unit is to be told of an accepted power-off, at this time at the latest.
  std::optional<Millis> noticeDue;
  // A count-down that an earlier run of the program left, this long before its power-off
  // request: taken up or dropped by the next pass.
  std::optional<Millis> resumeLeft;
  ProtectionVerdict verdict;
};

// What the program is to do. The carrying out (timers, texts, sound, records, the unit) belongs to
// the alarm handler; every decision is here.
enum class ProtectionAction {
  kStartCountDown,
  kStopCountDown,  // recovered: the condition has been clear for two passes
  kCancelled,      // the user cancelled
  kRequestPowerOff,
  kPowerOffRefused,
  kSendNotice,
  kSensorLost,    // `source` stopped reading while in warning or critical
  kSensorFound,   // `source`, lost before, reads again
  kBootFirmware,  // the unit answers from its boot firmware
};

struct ProtectionStep {
  ProtectionAction action;
  int source = -1;
};
using ProtectionSteps = std::vector<ProtectionStep>;

// The protection's state machine: the state, and every event that changes it. Holds no ports, so
// tests drive it directly and check it against a model of the rules.
class ProtectionMachine {
 public:
  static constexpr Millis kCountDown{180000};
  static constexpr Millis kNoticeDelay{10000};
  // A count-down ends by recovery only after this many clear passes in a row.
  static constexpr int kClearPassesToStop = 2;
  // A count-down taken up from an earlier run ends no sooner than this: the warning still reaches
  // the unit's display and the log before the PC goes off.
  static constexpr Millis kResumedAtLeast{5000};
  // A deadline passed by more than this is a count-down of long ago (the program was stopped, or
  // the power-off did not happen): it is dropped, and a condition that lasts counts down afresh.
  static constexpr Millis kResumeTolerance = kCountDown;

  const ProtectionState& state() const { return s_; }

  // One pass: the unit answered (or not, as `input.connection` says) at `now`.
  ProtectionSteps Pass(const ProtectionInput& input, Millis now);
  // The user's "Cancel shutdown": cancels the conditions that count down. `cancelled` gets the
  // sources it cancelled; empty when nothing was counting down.
  ProtectionSteps Cancel(Millis now, std::vector<int>* cancelled = nullptr);
  // Time passes: the count-down's end and the notice's time are checked.
  ProtectionSteps Tick(Millis now);
  ProtectionSteps PowerOffAnswer(bool accepted, Millis now);
  // An earlier run of the program was counting down, `left` before its power-off request
  // (negative: the request was due that long ago). The next pass takes it up with the time left
  // if a condition counts down there, or if the unit cannot be read; otherwise it is dropped.
  void Resume(Millis left);
  // The program ends: an accepted power-off is told to the unit now if not yet.
  ProtectionSteps Closing();

  // Whole seconds until the next power-off request while the count-down runs.
  std::optional<int> SecondsLeft(Millis now) const;
  // A condition the user cancelled still lasts.
  bool CancelledConditionLasts() const;
  // Some condition is critical and not cancelled.
  bool ActiveCritical() const;

 private:
  void StartCountDown(Millis now, ProtectionSteps& steps, Millis left = kCountDown);
  ProtectionState s_;
};

}  // namespace glacien::unitpanel
