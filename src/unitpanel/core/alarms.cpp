#include "unitpanel/core/alarms.h"

#include "common/guard.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {
constexpr Millis kPauseAfterCriticalText{100};
constexpr size_t kBlinkQueueLimit = 5;

enum WarningHandling { kAlarmSound = 0, kBlinkingTrayIcon = 1, kOpenControlCenter = 2 };
}  // namespace

void AlarmHandler::Follow(const ProtectionVerdict& v) {
  const std::string& caption = p_.form.SystemStatPanel.caption;
  if (v.alarmAction)
    RaiseAlarm();
  else
    broughtToFrontFor_.clear();
  switch (v.countDown) {
    case CountDownStep::kRun:
      if (!CountingDown() && !cancelledByUser_) StartCriticalShutdown();
      break;
    case CountDownStep::kStop:
      cancelledByUser_ = false;
      if (CountingDown()) CancelCountDown();
      break;
    case CountDownStep::kHold:
      break;
  }
  // The tray blinks for the whole count-down whatever action was chosen, and is plain again
  // once the condition is gone.
  const bool blinkChosen = p_.form.WarningHandlingComboBox.itemIndex == kBlinkingTrayIcon;
  const bool testing = p_.clock.Now() < testUntil_;
  const bool blink = CountingDown() || (v.alarmAction && blinkChosen) || (testing && blinkChosen);
  p_.tray.ShowNoUnit(v.overall == Condition::kUnknown);
  p_.tray.SetAnimate(blink);
  if (!blink) p_.tray.ShowImage0();

  const bool alarming = v.overall != Condition::kNormal || v.alarmAction;
  p_.trayAlarmText = alarming ? caption : std::string();
  if (p_.notifier != nullptr) {
    // The texts stay the same while the state does, so the notification is not sent anew on
    // every pass; the window and the tray hint count the seconds.
    std::string what = caption;
    if (v.shownSensor >= 0) what += " - " + p_.sensors[v.shownSensor].name;
    if (CountingDown())
      p_.notifier->Show(what, powerOffRequested_ ? text::kPcStillOnNotice : text::kPowerOffNotice,
                        true);
    else if (v.overall == Condition::kCritical || v.overall == Condition::kWarning)
      p_.notifier->Show(what, std::string(text::kUnitNotice) + caption, false);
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
    if (p_.notifier != nullptr) p_.notifier->Show(text::kTestAlarm, text::kTestAlarmNotice, false);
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
    p_.shutDownTimer.SetEnabled(true);
    countDownStarted_ = p_.clock.Now();
    powerOffRequested_ = false;
    p_.blinkTimer.SetEnabled(true);
    RefreshCountDown();
    p_.displayIntervalTimer.SetEnabled(false);
    // The unit's own display warns too (its line 1 gets the first 16 characters); the user's
    // texts stay in their boxes and return when the count-down ends.
    p_.line1Override = text::kCriticalShuttingDown;
    p_.pending.PrimaryTextPending = true;
    p_.clock.Sleep(kPauseAfterCriticalText);
    p_.messages.push_back(text::kCriticalShuttingDown);
    p_.messages.push_back(text::kCloseToCancel);
    p_.writeErrorRecord();
  });
}

bool AlarmHandler::CountingDown() const {
  return p_.shutDownTimer.Enabled();
}

void AlarmHandler::CancelCountDown() {
  p_.shutDownTimer.SetEnabled(false);
  p_.blinkTimer.SetEnabled(false);
  p_.noticeTimer.SetEnabled(false);
  RefreshCountDown();
  // The count-down's texts still queued would announce a shutdown that no longer comes.
  std::erase_if(p_.messages, [](const std::string& m) {
    return m == text::kCriticalShuttingDown || m == text::kCloseToCancel;
  });
  if (p_.line1Override) {
    p_.line1Override.reset();
    p_.pending.PrimaryTextPending = true;
    p_.restartAlternation();
  }
}

void AlarmHandler::CancelShutdownClick() {
  if (!CountingDown()) return;
  cancelledByUser_ = true;
  CancelCountDown();
  p_.messages.push_back(text::kShutdownCancelled);
  p_.tray.SetAnimate(false);
  p_.tray.ShowImage0();
  if (p_.notifier != nullptr)
    p_.notifier->Show(p_.form.SystemStatPanel.caption, text::kShutdownCancelled, false);
}

std::optional<int> AlarmHandler::SecondsLeft() const {
  if (!CountingDown()) return std::nullopt;
  const Millis elapsed = p_.clock.Now() - countDownStarted_;
  const Millis left = kCountDown - elapsed % kCountDown;
  return static_cast<int>((left.count() + 999) / 1000);
}

void AlarmHandler::RefreshCountDown() {
  Panel& panel = p_.form.ShutdownCountDown;
  const std::optional<int> left = SecondsLeft();
  panel.visible = left.has_value();
  if (!left)
    panel.caption.clear();
  else if (powerOffRequested_)  // the PC is still up: the sequence repeats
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
      p_.messages.push_back(text::kCloseToCancel);
      p_.sound.PlayAlarm();
    }
    p_.shell.ModelChanged();
  });
}

void AlarmHandler::ShutDownTimerTimer() {
  countDownStarted_ = p_.clock.Now();  // the timer's next interval counts from here
  powerOffRequested_ = true;
  // The user's configuration is left alone: a power-off that does not happen must leave the
  // protection, the limits and the texts as they were.
  Guarded(p_.dialogs, [&] {
    p_.messages.push_back(text::kShuttingDown);
    const std::string refused = p_.power.RequestPowerOff();
    if (!refused.empty()) p_.shell.ReportProblem(kErrorPrefix + refused);
    RefreshCountDown();
    p_.noticeTimer.SetEnabled(true);
    // The timer keeps running: while the condition lasts, the request repeats in 180 s.
  });
}

void AlarmHandler::ShutdownNoticeTimerTimer() {
  p_.noticeTimer.SetEnabled(false);
  p_.sendShutdownNotice();
}

}  // namespace glacien::unitpanel
