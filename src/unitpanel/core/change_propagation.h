#pragma once

namespace glacien::unitpanel {

struct CentreContext;
class ControlCentre;

// Works off the pending settings groups every 4 s, one packet or one save per group, in a
// fixed order.
class ChangePropagation {
 public:
  ChangePropagation(CentreContext& context, ControlCentre& centre) : c_(context), centre_(centre) {}
  void WriteChangesTimerTimer();

 private:
  CentreContext& c_;
  ControlCentre& centre_;
};

}  // namespace glacien::unitpanel
