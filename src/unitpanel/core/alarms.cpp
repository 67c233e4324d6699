#include "unitpanel/core/alarms.h"

#include "common/guard.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

namespace {
constexpr Millis kPauseAfterCriticalText{100};
constexpr size_t kBlinkQueueLimit = 5;

enum WarningHandling { kAlarmSound = 0, kBlinkingTrayIcon = 1, kOpenControlCenter = 2 };
}  // namespace

void AlarmHandler::Follow(const ProtectionVerdict& v) {
  const std::string& caption = c_.form.SystemStatPanel.caption;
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
  const bool blinkChosen = c_.form.WarningHandlingComboBox.itemIndex == kBlinkingTrayIcon;
  const bool testing = c_.ports.clock.Now() < testUntil_;
  const bool blink = CountingDown() || (v.alarmAction && blinkChosen) || (testing && blinkChosen);
  c_.ports.tray.ShowNoUnit(v.overall == Condition::kUnknown);
  c_.ports.tray.SetAnimate(blink);
  if (!blink) c_.ports.tray.ShowImage0();

  const bool alarming = v.overall != Condition::kNormal || v.alarmAction;
  c_.TrayAlarmText = alarming ? caption : std::string();
  if (c_.ports.notifier != nullptr) {
    // The texts stay the same while the state does, so the notification is not sent anew on
    // every pass; the window and the tray hint count the seconds.
    std::string what = caption;
    if (v.shownSensor >= 0) what += " - " + c_.sensors[v.shownSensor].name;
    if (CountingDown())
      c_.ports.notifier->Show(
          what, powerOffRequested_ ? text::kPcStillOnNotice : text::kPowerOffNotice, true);
    else if (v.overall == Condition::kCritical || v.overall == Condition::kWarning)
      c_.ports.notifier->Show(what, std::string(text::kUnitNotice) + caption, false);
    else if (!testing)
      c_.ports.notifier->Withdraw();
  }
}

void AlarmHandler::TestAlarmButtonClick() {
  Guarded(c_.dialogs(), [&] {
    testUntil_ = c_.ports.clock.Now() + kTestSpan;
    switch (c_.form.WarningHandlingComboBox.itemIndex) {
      case kAlarmSound:
        c_.ports.sound.PlayAlarm();
        break;
      case kBlinkingTrayIcon:
        c_.ports.tray.SetAnimate(true);
        break;
      case kOpenControlCenter:
        c_.ports.shell.BringToFront();
        break;
      default:  // "Ignore", or a typed text
        break;
    }
    if (c_.ports.notifier != nullptr)
      c_.ports.notifier->Show(text::kTestAlarm, text::kTestAlarmNotice, false);
  });
}

void AlarmHandler::RaiseAlarm() {
  Guarded(c_.dialogs(), [&] {
    switch (c_.form.WarningHandlingComboBox.itemIndex) {
      case kAlarmSound:
        c_.ports.sound.PlayAlarm();
        break;
      case kBlinkingTrayIcon:
        break;  // Follow keeps the tray blinking
      case kOpenControlCenter: {
        // Once per new condition: a window that jumps up every 3 s takes the user's keyboard.
        const std::string& condition = c_.form.SystemStatPanel.caption;
        if (condition != broughtToFrontFor_) {
          broughtToFrontFor_ = condition;
          c_.ports.shell.BringToFront();
        } else {
          c_.ports.shell.MarkUrgent();
        }
        break;
      }
      default:  // "Ignore", or a typed text
        break;
    }
    centre_.WriteErrorRecord();
  });
}

void AlarmHandler::StartCriticalShutdown() {
  Guarded(c_.dialogs(), [&] {
    c_.timers.ShutDownTimer->SetEnabled(true);
    countDownStarted_ = c_.ports.clock.Now();
    powerOffRequested_ = false;
    c_.timers.BlinkTimer->SetEnabled(true);
    RefreshCountDown();
    c_.timers.DisplayIntervalTimer->SetEnabled(false);
    // The unit's own display warns too (its line 1 gets the first 16 characters); the user's
    // texts stay in their boxes and return when the count-down ends.
    c_.line1Override = text::kCriticalShuttingDown;
    c_.pending.PrimaryTextPending = true;
    c_.ports.clock.Sleep(kPauseAfterCriticalText);
    c_.Say(text::kCriticalShuttingDown);
    c_.Say(text::kCloseToCancel);
    centre_.WriteErrorRecord();
  });
}

bool AlarmHandler::CountingDown() const {
  return c_.timers.ShutDownTimer->Enabled();
}

void AlarmHandler::CancelCountDown() {
  c_.timers.ShutDownTimer->SetEnabled(false);
  c_.timers.BlinkTimer->SetEnabled(false);
  c_.timers.ShutdownNoticeTimer->SetEnabled(false);
  RefreshCountDown();
  // The count-down's texts still queued would announce a shutdown that no longer comes.
  std::erase_if(c_.messages, [](const std::string& m) {
    return m == text::kCriticalShuttingDown || m == text::kCloseToCancel;
  });
  if (c_.line1Override) {
    c_.line1Override.reset();
    c_.pending.PrimaryTextPending = true;
    centre_.displaySetup.RestartAlternation();
  }
}

void AlarmHandler::CancelShutdownClick() {
  if (!CountingDown()) return;
  cancelledByUser_ = true;
  CancelCountDown();
  c_.Say(text::kShutdownCancelled);
  c_.ports.tray.SetAnimate(false);
  c_.ports.tray.ShowImage0();
  if (c_.ports.notifier != nullptr)
    c_.ports.notifier->Show(c_.form.SystemStatPanel.caption, text::kShutdownCancelled, false);
}

std::optional<int> AlarmHandler::SecondsLeft() const {
  if (!CountingDown()) return std::nullopt;
  const Millis elapsed = c_.ports.clock.Now() - countDownStarted_;
  const Millis left = kCountDown - elapsed % kCountDown;
  return static_cast<int>((left.count() + 999) / 1000);
}

void AlarmHandler::RefreshCountDown() {
  Panel& panel = c_.form.ShutdownCountDown;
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
  Guarded(c_.dialogs(), [&] {
    Panel& panel = c_.form.SystemStatPanel;
    panel.font = panel.font == colour::kRed ? colour::kSilver : colour::kRed;
    if (c_.messages.size() < kBlinkQueueLimit) {
      c_.Say(text::kCriticalShuttingDown);
      c_.Say(text::kCloseToCancel);
      c_.ports.sound.PlayAlarm();
    }
    c_.ports.shell.ModelChanged();
  });
}

void AlarmHandler::ShutDownTimerTimer() {
  countDownStarted_ = c_.ports.clock.Now();  // the timer's next interval counts from here
  powerOffRequested_ = true;
  // The user's configuration is left alone: a power-off that does not happen must leave the
  // protection, the limits and the texts as they were.
  Guarded(c_.dialogs(), [&] {
    c_.Say(text::kShuttingDown);
    const std::string refused = c_.ports.power.RequestPowerOff();
    if (!refused.empty()) c_.ports.shell.ReportProblem(kErrorPrefix + refused);
    RefreshCountDown();
    c_.timers.ShutdownNoticeTimer->SetEnabled(true);
    // The timer keeps running: while the condition lasts, the request repeats in 180 s.
  });
}

void AlarmHandler::ShutdownNoticeTimerTimer() {
  c_.timers.ShutdownNoticeTimer->SetEnabled(false);
  c_.exchange.SendReadRequest(layout::kPacketShutdownNotice);
}

}  // namespace glacien::unitpanel
