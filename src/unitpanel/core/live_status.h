#pragma once

#include <string>

#include "unitpanel/core/protection.h"
#include "unitpanel/core/unit_records.h"

namespace glacien::unitpanel {

struct CentreContext;
class ControlCentre;

// "23°C", or the converted whole degrees with "°F".
std::string TemperatureText(int32_t celsius, bool isCelsius);

// The System page: every live status reply drives it, and it decides on alarms and the
// protective shutdown. Also the status bar.
class LiveStatusView {
 public:
  LiveStatusView(CentreContext& context, ControlCentre& centre) : c_(context), centre_(centre) {}

  void DecodeUnitStatus();
  // A poll that got no reply: nothing on the page may look live.
  void ShowConnectionLost(Connection connection);
  void ShowSensorStates();
  void ShowTemperatures();
  void ShowFans();
  void StatusTimerTimer();

 private:
  void ShowOverall(const std::string& unitCaption);
  void ShowStatusBar(const std::string& text);

  CentreContext& c_;
  ControlCentre& centre_;
};

}  // namespace glacien::unitpanel
