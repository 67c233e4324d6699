#pragma once

#include <cstdint>

namespace glacien::unitpanel {

struct CentreContext;
struct SpinEdit;
class ControlCentre;

// Celsius or Fahrenheit: the flag, the stored choice, the limits converted in place and the
// unit letter sent to the unit.
class UnitSwitch {
 public:
  UnitSwitch(CentreContext& context, ControlCentre& centre) : c_(context), centre_(centre) {}

  void FahrenheitRadioButtonClick();
  void CelsiusRadioButtonClick();
  void SwitchTemperatureUnit();
  void ConvertWarningField(int sensor);
  void ConvertShutDownField(int sensor);
  // The unit's first packet 2 of the run: its display takes the unit the window shows, so that
  // line 2's values never stand beside the other letter.
  void UnitConfigRead();

 private:
  void Apply(bool celsius);
  int ConvertedValue(const SpinEdit& field) const;
  int ConvertedLimit(int32_t limit) const;

  CentreContext& c_;
  ControlCentre& centre_;
};

}  // namespace glacien::unitpanel
