#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace glacien {

inline uint16_t ReadU16Le(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline int16_t ReadS16Le(std::span<const uint8_t> b, size_t at) {
  return static_cast<int16_t>(ReadU16Le(b, at));
}
inline int16_t ReadS16Be(std::span<const uint8_t> b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>((b[at] << 8) | b[at + 1]));
}
// Writes the low 16 bits of value, low byte first.
inline void WriteU16Le(std::span<uint8_t> b, size_t at, int32_t value) {
  b[at] = static_cast<uint8_t>(value & 0xFF);
  b[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// "01 02 0A" style, for traces and messages.
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace glacien
