#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/count_down_record.h"
#include "unitpanel/core/form_model.h"
#include "unitpanel/core/pending_flags.h"
#include "unitpanel/core/power_off_request.h"
#include "unitpanel/core/protection.h"
#include "unitpanel/core/shell.h"
#include "unitpanel/core/system_ports.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

// The alarm action the user chose, and the protective shutdown: a 180 s count-down that ends
// in powering the PC off unless a later pass finds the condition gone.
class AlarmHandler {
 public:
  static constexpr Millis kCountDown = ProtectionMachine::kCountDown;
  static constexpr Millis kBlinkInterval{300};
  static constexpr Millis kNoticeDelay = ProtectionMachine::kNoticeDelay;
  // How long "Test alarm" keeps the tray blinking and the notification up.
  static constexpr Millis kTestSpan{10000};

  struct Parts {
    FormModel& form;
    const Sensors& sensors;
    StatusMessages& messages;
    // The unit's state for the tray hint while an alarm lasts; empty otherwise.
    std::string& trayAlarmText;
    // What the unit's line 1 shows instead of the user's primary text during the count-down.
    std::optional<std::string>& line1Override;
    PendingFlags& pending;
    Timer& shutDownTimer;
    Timer& blinkTimer;
    Timer& noticeTimer;
    // Line 1's alternation, held during the count-down.
    Timer& displayIntervalTimer;
    Clock& clock;
    TrayIcon& tray;
    Sound& sound;
    // Asks for the power-off off the loop; answers once.
    PowerOffRequest& powerOff;
    Shell& shell;
    Dialogs& dialogs;
    // The desktop's notifications; null without them.
    AlarmNotifier* notifier;
    // Where a running count-down's deadline outlives the program; null: nowhere.
    CountDownRecord* record;
    std::function<void()> writeErrorRecord;
    // Line 1 alternates again at the chosen interval.
    std::function<void()> restartAlternation;
    // Tells the unit that the PC was asked to power off.
    std::function<void()> sendShutdownNotice;
  };
  explicit AlarmHandler(Parts parts) : p_(std::move(parts)) {}

  // The protection's decision on a pass, before the page shows it.
  const ProtectionVerdict& Decide(const ProtectionInput& input);
  // Carries out what the last pass decided: the alarm action, the count-down, the tray.
  void Follow(const ProtectionVerdict& verdict);
  void RaiseAlarm();
  void BlinkTimerTimer();
  void ShutDownTimerTimer();
  void ShutdownNoticeTimerTimer();
  // The user's "Cancel shutdown": no power-off for the conditions that count down, while they
  // last. The sources it cancelled (sensor index, or kUnitSource); nullopt when nothing counted
  // down.
  std::optional<std::vector<int>> CancelShutdownClick();
  // The program ends: an accepted power-off not yet told to the unit is told now.
  void Closing();
  bool CountingDown() const { return machine_.state().countingDown; }
  // The user cancelled the power-off for a condition that still lasts.
  bool ShutdownCancelled() const { return machine_.CancelledConditionLasts(); }
  const ProtectionMachine& machine() const { return machine_; }
  // Whole seconds until the power-off request while a count-down runs.
  std::optional<int> SecondsLeft() const { return machine_.SecondsLeft(p_.clock.Now()); }
  // Shows the seconds left beside the overall status, or hides them.
  void RefreshCountDown();
  // "Test alarm": the chosen alarm action and the desktop notification as an alarm gives them,
  // for a short while; the unit, the logs and the protection are not touched.
  void TestAlarmButtonClick();

 private:
  void Carry(const ProtectionSteps& steps);
  void StartCriticalShutdown();
  void ArmCountDownTimer();
  // Stops the count-down's timers and blinking and gives line 1 back to the user's texts.
  void StopCountDown();
  void RequestPowerOff();
  void SensorLost(int sensor);
  // The record follows the machine: the current round's end while it counts down, nothing else.
  void KeepRecord();

  Parts p_;
  ProtectionMachine machine_;
  // What the last pass decided and is still to be carried out.
  ProtectionSteps decided_;
  std::string refusal_;
  // The condition the window was last brought to the front for.
  std::string broughtToFrontFor_;
  // Until then a test alarm owns the tray's blinking and the notification.
  Millis testUntil_{-1};
  // An earlier run's record is looked at before the first pass, and left alone until then.
  bool recordRead_ = false;
  // What the record holds as far as this run knows: the round's start it was written for.
  std::optional<std::optional<Millis>> recorded_;
  bool recordFailureTold_ = false;
};

}  // namespace glacien::unitpanel
