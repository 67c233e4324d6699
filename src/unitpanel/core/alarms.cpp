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

void AlarmHandler::RaiseAlarm() {
  Guarded(c_.dialogs(), [&] {
    c_.ports.tray.SetAnimate(false);
    c_.ports.tray.ShowImage0();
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
    centre_.WriteErrorRecord();
  });
}

void AlarmHandler::StartCriticalShutdown() {
  Guarded(c_.dialogs(), [&] {
    c_.timers.ShutDownTimer->SetEnabled(true);
    countDownStarted_ = c_.ports.clock.Now();
    c_.ports.tray.SetAnimate(true);
    c_.timers.BlinkTimer->SetEnabled(true);
    RefreshCountDown();
    c_.timers.DisplayIntervalTimer->SetEnabled(false);
    // The unit's own display warns too: its line 1 gets the first 16 characters.
    c_.form.PrimaryTextComboBox.SetText(text::kCriticalShuttingDown);
    c_.pending.PrimaryTextPending = true;
    c_.pending.DisplayParamsPending = true;
    c_.ports.clock.Sleep(kPauseAfterCriticalText);
    c_.Say(text::kCriticalShuttingDown);
    c_.Say(text::kCloseToCancel);
    centre_.WriteErrorRecord();
  });
}

void AlarmHandler::CancelCountDown() {
  c_.timers.ShutDownTimer->SetEnabled(false);
  c_.timers.BlinkTimer->SetEnabled(false);
  RefreshCountDown();
}

std::optional<int> AlarmHandler::SecondsLeft() const {
  if (!c_.timers.ShutDownTimer->Enabled()) return std::nullopt;
  const Millis elapsed = c_.ports.clock.Now() - countDownStarted_;
  const Millis left = kCountDown - elapsed % kCountDown;
  return static_cast<int>((left.count() + 999) / 1000);
}

void AlarmHandler::RefreshCountDown() {
  Panel& panel = c_.form.ShutdownCountDown;
  const std::optional<int> left = SecondsLeft();
  panel.visible = left.has_value();
  panel.caption = left ? "PC power-off in " + std::to_string(*left) + " s" : std::string();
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
  Guarded(c_.dialogs(), [&] {
    centre_.settings.ApplyDefaults();
    c_.Say(text::kShuttingDown);
    try {
      c_.ports.store.DeleteKey();
    } catch (...) {
      // A key that is missing or cannot be deleted must not stop the shutdown.
    }
    const std::string refused = c_.ports.power.RequestPowerOff();
    if (!refused.empty()) c_.ports.shell.ReportProblem(kErrorPrefix + refused);
    c_.ports.clock.ProcessPendingEvents();
    c_.ports.clock.Sleep(kNoticeDelay);
    c_.exchange.SendReadRequest(layout::kPacketShutdownNotice);
    // The timer keeps running: if the PC stays up, the sequence repeats in 180 s.
  });
}

}  // namespace glacien::unitpanel
