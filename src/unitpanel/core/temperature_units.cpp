/*
 * Converts whole-degree temperatures between Celsius and Fahrenheit in single precision, rounding
 * through RoundToStep, and clamps a converted limit to a field's range.
 */
#include "unitpanel/core/temperature_units.h"

#include <algorithm>
#include <cmath>

#include "unitpanel/core/texts.h"

namespace glacien::unitpanel {

double RoundToStep(float value, double step) {
  // A zero, negative or NaN step falls back to 1.
  if (!(step > 0)) step = 1;
  // Adding half a step and then truncating rounds halves away from zero. With step 1, 2.5 gives
  // trunc(3.0) = 3 and -2.5 gives -3.
  if (value > 0) return step * std::trunc((value + step / 2) / step);
  if (value < 0) return step * std::trunc((value - step / 2) / step);
  return 0;
}

double FahrenheitToCelsius(float fahrenheit) {
  const float k = 5.0f * (1.0f / 9.0f);
  const float x = (fahrenheit - 32.0f) * k;
  return RoundToStep(x, 1.0);
}

double CelsiusToFahrenheit(float celsius) {
  const float m = 9.0f * 0.2f;
  const float x = celsius * m + 32.0f;
  return RoundToStep(x, 1.0);
}

int32_t ConvertWholeDegrees(int32_t value, bool toCelsius, int32_t lowest, int32_t highest) {
  const auto from = static_cast<float>(value);
  const double converted = toCelsius ? FahrenheitToCelsius(from) : CelsiusToFahrenheit(from);
  return static_cast<int32_t>(std::clamp<double>(converted, lowest, highest));
}

const char* TemperatureSuffix(bool isCelsius) {
  return isCelsius ? text::kCelsiusSuffix : text::kFahrenheitSuffix;
}

}  // namespace glacien::unitpanel
