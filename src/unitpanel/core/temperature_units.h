#pragma once

#include <cstdint>

namespace glacien::unitpanel {

// The multiple of `step` nearest to `value`, halves away from zero.
double RoundToStep(float value, double step);
// Whole degrees, computed in single precision as the unit's own display does.
double FahrenheitToCelsius(float fahrenheit);
double CelsiusToFahrenheit(float celsius);
// A whole-degree value in the other unit, brought within [lowest, highest]: any 32-bit value
// converts without overflow.
int32_t ConvertWholeDegrees(int32_t value, bool toCelsius, int32_t lowest, int32_t highest);
// What follows a temperature wherever one is shown: "°C" or "°F".
const char* TemperatureSuffix(bool isCelsius);

}  // namespace glacien::unitpanel
