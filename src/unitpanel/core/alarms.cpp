#include "unitpanel/core/alarms.h"

#include <algorithm>

#include "common/guard.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {
constexpr Millis kPauseAfterCriticalText{100};
constexpr size_t kBlinkQueueLimit = 5;

enum WarningHandling { kAlarmSound = 0, kBlinkingTrayIcon = 1, kOpenControlCenter = 2 };
}  // namespace

const ProtectionVerdict& AlarmHandler::Decide(const ProtectionInput& input) {
  if (!recordRead_) {
    recordRead_ = true;
    if (p_.record != nullptr) {
      if (const std::optional<Millis> left = p_.record->TimeLeft()) machine_.Resume(*left);
    }
  }
  decided_ = machine_.Pass(input, p_.clock.Now());
  return machine_.state().verdict;
}

void AlarmHandler::Carry(const ProtectionSteps& steps) {
  for (const ProtectionStep& step : steps) {
    switch (step.action) {
      case ProtectionAction::kStartCountDown:
        StartCriticalShutdown();
        break;
      case ProtectionAction::kStopCountDown:
        StopCountDown();
        break;
      case ProtectionAction::kCancelled:
        StopCountDown();
        p_.messages.push_back(text::kShutdownCancelled);
        if (p_.notifier != nullptr)
          p_.notifier->Show(p_.form.SystemStatPanel.caption, text::kShutdownCancelled, false,
                            false);
        break;
      case ProtectionAction::kRequestPowerOff:
        RequestPowerOff();
        break;
      case ProtectionAction::kPowerOffRefused:
        p_.shell.ReportProblem(kErrorPrefix + refusal_);
        break;
      case ProtectionAction::kSendNotice:
        p_.noticeTimer.SetEnabled(false);
        p_.sendShutdownNotice();
        break;
      case ProtectionAction::kSensorLost:
        SensorLost(step.source);
        break;
      case ProtectionAction::kSensorFound:
        p_.messages.push_back(SensorLabel(p_.sensors[step.source], step.source + 1) +
                              text::kSensorReadsAgain);
        break;
      case ProtectionAction::kBootFirmware:
        p_.messages.push_back(text::kBootFirmwareState);
        break;
    }
  }
  KeepRecord();
  RefreshCountDown();
}

void AlarmHandler::KeepRecord() {
  // Before the first pass the record is an earlier run's, still to be taken up or dropped.
  if (p_.record == nullptr || !recordRead_) return;
  const ProtectionState& s = machine_.state();
  const std::optional<Millis> round = s.countingDown ? std::optional(s.roundStarted) : std::nullopt;
  if (recorded_ && *recorded_ == round) return;
  try {
    if (round)
      p_.record->Record(*round + kCountDown - p_.clock.Now());
    else
      p_.record->Forget();
    recorded_ = round;
    recordFailureTold_ = false;
  } catch (const std::exception& e) {
    // The count-down itself goes on; only a restart would lose it. Told once, tried again at
    // the next step.
    if (!recordFailureTold_) p_.shell.ReportProblem(kErrorPrefix + std::string(e.what()));
    recordFailureTold_ = true;
  }
}

void AlarmHandler::Follow(const ProtectionVerdict& v) {
  const std::string& caption = p_.form.SystemStatPanel.caption;
  if (v.alarmAction)
    RaiseAlarm();
  else
    broughtToFrontFor_.clear();
  const ProtectionSteps steps = std::move(decided_);
  decided_.clear();
  Carry(steps);
  // The tray blinks for the whole count-down whatever action was chosen, and is plain again
  // once the condition is gone.
  const bool blinkChosen = p_.form.WarningHandlingComboBox.itemIndex == kBlinkingTrayIcon;
  const bool testing = p_.clock.Now() < testUntil_;
  const bool blink = CountingDown() || (v.alarmAction && blinkChosen) || (testing && blinkChosen);
  p_.tray.ShowNoUnit(v.overall == Condition::kUnknown);
  p_.tray.ShowState(v.overall == Condition::kWarning         ? TrayState::kWarning
                    : v.overall != Condition::kCritical      ? TrayState::kNormal
                    : ShutdownCancelled() && !CountingDown() ? TrayState::kCancelledCritical
                                                             : TrayState::kCritical);
  p_.tray.SetAnimate(blink);
  if (!blink) p_.tray.ShowImage0();

  const bool alarming = v.overall != Condition::kNormal || v.alarmAction;
  p_.trayAlarmText = alarming ? caption : std::string();
  if (p_.notifier != nullptr) {
    // The texts stay the same while the state does, so the notification is not sent anew on
    // every pass; the window and the tray hint count the seconds.
    std::string what = caption;
    if (v.shownSensor >= 0) what += " - " + p_.sensors[v.shownSensor].name;
    const bool requested = machine_.state().powerOff != PowerOffState::kNone;
    if (CountingDown())
      p_.notifier->Show(what, requested ? text::kPcStillOnNotice : text::kPowerOffNotice, true,
                        true);
    else if (v.overall == Condition::kCritical || v.overall == Condition::kWarning)
      p_.notifier->Show(what, std::string(text::kUnitNotice) + caption, false, false);
    else if (!testing)
      p_.notifier->Withdraw();
  }
}

void AlarmHandler::TestAlarmButtonClick() {
  Guarded(p_.dialogs, [&] {
    testUntil_ = p_.clock.Now() + kTestSpan;
    switch (p_.form.WarningHandlingComboBox.itemIndex) {
      case kAlarmSound:
        p_.sound.PlayAlarm();
        break;
      case kBlinkingTrayIcon:
        p_.tray.SetAnimate(true);
        break;
      case kOpenControlCenter:
        p_.shell.BringToFront();
        break;
      default:  // "Ignore", or a typed text
        break;
    }
    if (p_.notifier != nullptr)
      p_.notifier->Show(text::kTestAlarm, text::kTestAlarmNotice, false, false);
  });
}

void AlarmHandler::RaiseAlarm() {
  Guarded(p_.dialogs, [&] {
    switch (p_.form.WarningHandlingComboBox.itemIndex) {
      case kAlarmSound:
        p_.sound.PlayAlarm();
        break;
      case kBlinkingTrayIcon:
        break;  // Follow keeps the tray blinking
      case kOpenControlCenter: {
        // Once per new condition: a window that jumps up every 3 s takes the user's keyboard.
        const std::string& condition = p_.form.SystemStatPanel.caption;
        if (condition != broughtToFrontFor_) {
          broughtToFrontFor_ = condition;
          p_.shell.ShowForAlarm();
        } else {
          p_.shell.MarkUrgent();
        }
        break;
      }
      default:  // "Ignore", or a typed text
        break;
    }
    p_.writeErrorRecord();
  });
}

void AlarmHandler::StartCriticalShutdown() {
  Guarded(p_.dialogs, [&] {
    ArmCountDownTimer();
    p_.blinkTimer.SetEnabled(true);
    p_.displayIntervalTimer.SetEnabled(false);
    // The unit's own display warns too (its line 1 gets the first 16 characters); the user's
    // texts stay in their boxes and return when the count-down ends.
    p_.line1Override = text::kCriticalShuttingDown;
    p_.pending.PrimaryTextPending = true;
    p_.clock.Sleep(kPauseAfterCriticalText);
    p_.messages.push_back(text::kCriticalShuttingDown);
    p_.messages.push_back(text::kHowToCancel);
    p_.writeErrorRecord();
  });
}

void AlarmHandler::StopCountDown() {
  p_.shutDownTimer.SetEnabled(false);
  p_.blinkTimer.SetEnabled(false);
  // The count-down's texts still queued would announce a shutdown that no longer comes.
  std::erase_if(p_.messages, [](const std::string& m) {
    return m == text::kCriticalShuttingDown || m == text::kHowToCancel;
  });
  if (p_.line1Override) {
    p_.line1Override.reset();
    p_.pending.PrimaryTextPending = true;
    p_.restartAlternation();
  }
}

std::optional<std::vector<int>> AlarmHandler::CancelShutdownClick() {
  std::vector<int> cancelled;
  const ProtectionSteps steps = machine_.Cancel(p_.clock.Now(), &cancelled);
  if (steps.empty()) return std::nullopt;
  Carry(steps);
  p_.tray.SetAnimate(false);
  p_.tray.ShowImage0();
  return cancelled;
}

void AlarmHandler::Closing() {
  Carry(machine_.Closing());
}

void AlarmHandler::RefreshCountDown() {
  Panel& panel = p_.form.ShutdownCountDown;
  const std::optional<int> left = SecondsLeft();
  panel.visible = left.has_value();
  if (!left)
    panel.caption.clear();
  else if (machine_.state().powerOff != PowerOffState::kNone)  // the PC is still up
    panel.caption = std::string(text::kPcStillOn) + " in " + std::to_string(*left) + " s";
  else
    panel.caption = "PC power-off in " + std::to_string(*left) + " s";
}

void AlarmHandler::BlinkTimerTimer() {
  RefreshCountDown();
  Guarded(p_.dialogs, [&] {
    Panel& panel = p_.form.SystemStatPanel;
    panel.font = panel.font == colour::kRed ? colour::kSilver : colour::kRed;
    if (p_.messages.size() < kBlinkQueueLimit) {
      p_.messages.push_back(text::kCriticalShuttingDown);
      p_.messages.push_back(text::kHowToCancel);
      p_.sound.PlayAlarm();
    }
    p_.shell.ModelChanged();
  });
}

void AlarmHandler::ShutDownTimerTimer() {
  Carry(machine_.Tick(p_.clock.Now()));
  ArmCountDownTimer();
}

// The timer fires when the machine's round ends: a fire the loop took late must not move the
// next one away from the round (its rhythm would fall short of the 180 s, and the request would
// wait a whole round more).
void AlarmHandler::ArmCountDownTimer() {
  constexpr Millis kAtLeast{1000};
  p_.shutDownTimer.SetEnabled(false);
  if (!CountingDown()) return;
  const Millis left = machine_.state().roundStarted + kCountDown - p_.clock.Now();
  p_.shutDownTimer.SetInterval(std::max(left, kAtLeast));
  p_.shutDownTimer.SetEnabled(true);
}

void AlarmHandler::ShutdownNoticeTimerTimer() {
  Carry(machine_.Tick(p_.clock.Now()));
}

void AlarmHandler::RequestPowerOff() {
  // The user's configuration is left alone: a power-off that does not happen must leave the
  // protection, the limits and the texts as they were.
  p_.messages.push_back(text::kShuttingDown);
  p_.powerOff.Request([this](bool accepted, std::string refusal) {
    refusal_ = std::move(refusal);
    const Millis now = p_.clock.Now();
    Carry(machine_.PowerOffAnswer(accepted, now));
    if (const std::optional<Millis> due = machine_.state().noticeDue) {
      p_.noticeTimer.SetInterval(std::max(Millis(1), *due - now));
      p_.noticeTimer.SetEnabled(true);
    }
  });
}

void AlarmHandler::SensorLost(int sensor) {
  const std::string what = SensorLabel(p_.sensors[sensor], sensor + 1) + text::kSensorLost;
  p_.messages.push_back(what);
  p_.writeErrorRecord();
  if (p_.notifier != nullptr)
    p_.notifier->Show(p_.form.SystemStatPanel.caption, what, false, false);
}

}  // namespace glacien::unitpanel
