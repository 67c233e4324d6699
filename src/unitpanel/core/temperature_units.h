#pragma once

namespace glacien::unitpanel {

// The multiple of `step` nearest to `value`, halves away from zero.
double RoundToStep(float value, double step);
// Whole degrees, computed in single precision as the unit's own display does.
double FahrenheitToCelsius(float fahrenheit);
double CelsiusToFahrenheit(float celsius);
// What follows a temperature wherever one is shown: "°C" or "°F" (8-bit, Latin-1 degree sign).
const char* TemperatureSuffix(bool isCelsius);

}  // namespace glacien::unitpanel
