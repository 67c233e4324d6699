#pragma once

#include <cstdint>
#include <string_view>

namespace glacien::reflash {

// The header line of a firmware file carries a number made from its first record, so that a
// file cut short or edited by hand is not sent to the unit. Only reflash and mkkfw know these.
inline constexpr uint32_t kCheckFactor = 0x9E3779B1u;
inline constexpr unsigned kCheckShift = 7;

// `firstRecord` is line 2 as read: without a carriage return, with its line feed.
constexpr uint32_t CheckNumber(std::string_view firstRecord) {
  uint32_t sum = 0;
  for (const char c : firstRecord) sum += static_cast<unsigned char>(c);
  return (sum * kCheckFactor) >> kCheckShift;
}

}  // namespace glacien::reflash
