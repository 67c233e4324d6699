#pragma once

#include <optional>

#include "common/clock.h"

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

  AlarmHandler(CentreContext& context, ControlCentre& centre) : c_(context), centre_(centre) {}

  void RaiseAlarm();
  void StartCriticalShutdown();
  void BlinkTimerTimer();
  void ShutDownTimerTimer();
  // Stops the count-down and the blinking (a pass that is green or orange again).
  void CancelCountDown();
  // Whole seconds until the power-off request while a count-down runs.
  std::optional<int> SecondsLeft() const;
  // Shows the seconds left beside the overall status, or hides them.
  void RefreshCountDown();

 private:
  CentreContext& c_;
  ControlCentre& centre_;
  Millis countDownStarted_{0};
};

}  // namespace glacien::unitpanel
