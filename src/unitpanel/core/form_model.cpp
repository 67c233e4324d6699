/*
 * Reads a spin field's text with std::from_chars. Value falls back to 0 on anything but a whole
 * integer, while Number gives nothing instead and also rejects values outside minimum..maximum.
 */
#include "unitpanel/core/form_model.h"

#include <charconv>

namespace glacien::unitpanel {

int32_t SpinEdit::Value() const {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Parsing must reach the end of the text, so "12a" gives 0.
  return ec == std::errc() && ptr == end ? value : 0;
}

std::optional<int32_t> SpinEdit::Number() const {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
}

}  // namespace glacien::unitpanel
