/*
 * Builds the fixed-layout blocks sent to the boot firmware. FillBootBlock writes the framing
 * bytes, the command, the address high byte first and the data, then a CRC over the range from
 * kCrcFirst, stored high byte first; FillCommandBlock reuses it with address 0 and data of all
 * 0xFF.
 */
#include "reflash/core/boot_block.h"

#include <algorithm>

namespace glacien::reflash {

// Works byte by byte without a lookup table, starting at 0xFFFF and inverting at the end; no bytes
// give 0xFFFF ^ 0xFFFF = 0.
uint16_t Crc16X25(const uint8_t* data, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    uint8_t x = static_cast<uint8_t>(data[i] ^ crc);
    x = static_cast<uint8_t>(x ^ (x << 4));
    crc = static_cast<uint16_t>((x << 8) ^ (x << 3) ^ (x >> 4) ^ (crc >> 8));
  }
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}

void FillBootBlock(BootBlock& out, uint8_t command, uint16_t address,
                   std::span<const uint8_t, block::kDataSize> data) {
  out[0] = 0x01;
  out[1] = 0x00;
  out[block::kCommand] = command;
  out[block::kAddressHigh] = static_cast<uint8_t>(address >> 8);
  out[block::kAddressLow] = static_cast<uint8_t>(address & 0xFF);
  out[5] = 0x02;
  std::copy(data.begin(), data.end(), out.begin() + block::kData);
  out[block::kEtx] = 0x03;
  // Computed only after every other field is written, since its range may cover any of them.
  const uint16_t crc = Crc16X25(out.data() + block::kCrcFirst, block::kCrcCount);
  out[block::kCrcHigh] = static_cast<uint8_t>(crc >> 8);
  out[block::kCrcLow] = static_cast<uint8_t>(crc & 0xFF);
  out[block::kEnd] = 0x04;
}

void FillCommandBlock(BootBlock& out, uint8_t command) {
  std::array<uint8_t, block::kDataSize> erased;
  erased.fill(0xFF);
  FillBootBlock(out, command, 0, erased);
}

}  // namespace glacien::reflash
