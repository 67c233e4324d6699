#pragma once

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace glacien::unitpanel {

// A decimal integer as captions and list items hold them; anything else is an error that the
// handler's guard shows to the user.
inline int32_t ParseDecimal(const std::string& text) {
  int32_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (text.empty() || ec != std::errc() || ptr != end)
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace glacien::unitpanel
