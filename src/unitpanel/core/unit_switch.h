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

 private:
  void Apply(bool celsius);
  int ConvertedValue(const SpinEdit& field) const;
  int ConvertedLimit(int32_t limit) const;

  CentreContext& c_;
  ControlCentre& centre_;
};

}  // namespace glacien::unitpanel
