#pragma once

#include <optional>
#include <string>

#include "common/clock.h"
#include "unitpanel/core/protection.h"

namespace glacien::unitpanel {

struct CentreContext;
class ControlCentre;

// The alarm action the user chose, and the protective shutdown: a 180 s count-down that ends
// in powering the PC off unless a later pass finds the condition gone.
class AlarmHandler {
 public:
  static constexpr Millis kCountDown{180000};
  static constexpr Millis kBlinkInterval{300};
  static constexpr Millis kNoticeDelay{10000};
  // How long "Test alarm" keeps the tray blinking and the notification up.
  static constexpr Millis kTestSpan{10000};

  AlarmHandler(CentreContext& context, ControlCentre& centre) : c_(context), centre_(centre) {}

  // Carries out a pass's decision: the alarm action, the count-down, the tray.
  void Follow(const ProtectionVerdict& verdict);
  void RaiseAlarm();
  void StartCriticalShutdown();
  void BlinkTimerTimer();
  void ShutDownTimerTimer();
  void ShutdownNoticeTimerTimer();
  // Stops the count-down and the blinking and gives line 1 back to the user's texts.
  void CancelCountDown();
  // The user's "Cancel shutdown": no power-off for this condition; it counts down again only
  // after it has cleared once.
  void CancelShutdownClick();
  bool CountingDown() const;
  // The user cancelled the power-off for the condition that still lasts.
  bool ShutdownCancelled() const { return cancelledByUser_; }
  // Whole seconds until the power-off request while a count-down runs.
  std::optional<int> SecondsLeft() const;
  // Shows the seconds left beside the overall status, or hides them.
  void RefreshCountDown();
  // "Test alarm": the chosen alarm action and the desktop notification as an alarm gives them,
  // for a short while; the unit, the logs and the protection are not touched.
  void TestAlarmButtonClick();

 private:
  CentreContext& c_;
  ControlCentre& centre_;
  Millis countDownStarted_{0};
  bool powerOffRequested_ = false;
  bool cancelledByUser_ = false;
  // The condition the window was last brought to the front for.
  std::string broughtToFrontFor_;
  // Until then a test alarm owns the tray's blinking and the notification.
  Millis testUntil_{-1};
};

}  // namespace glacien::unitpanel
