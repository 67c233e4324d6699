/*
 * Checks the boot-block checksum and layout. Crc16X25 must give the standard X-25 check value, and
 * FillBootBlock must store the same CRC as a bit-by-bit reference over 2000 random program blocks.
 * The end and reset command blocks are then compared with the full 74 bytes they must hold.
 */
#include "reflash/core/boot_block.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace glacien::reflash {
namespace {

// Bit by bit from the published parameters, as a second opinion on the byte-wise form.
uint16_t ReferenceX25(const uint8_t* data, size_t count) {
  // The reflected form: 0x8408 is 0x1021 with its bits reversed, the register starts at FFFF, bits
  // are taken low bit first, and the result is inverted at the end.
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}

// Expected command block: 01, 00, command, zero address, 02, 64 bytes of FF, 03, CRC high, CRC
// low, 04, which is 74 bytes in all.
std::vector<uint8_t> Command(uint8_t command, uint8_t crcHigh, uint8_t crcLow) {
  std::vector<uint8_t> bytes{0x01, 0x00, command, 0x00, 0x00, 0x02};
  bytes.insert(bytes.end(), 64, 0xFF);
  bytes.insert(bytes.end(), {0x03, crcHigh, crcLow, 0x04});
  return bytes;
}

TEST(BootBlock, CrcHasTheX25CheckValueAndAgreesWithAReferenceOverRandomBlocks) {
  const std::string check = "123456789";
  // 0x906E is the published check value of CRC-16/X-25 over the ASCII digits 1 to 9.
  EXPECT_EQ(Crc16X25(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x906E);

  // A fixed seed gives the same 2000 blocks on every run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 2000; ++n) {
    std::array<uint8_t, block::kDataSize> data;
    for (auto& b : data) b = static_cast<uint8_t>(byte(random));
    BootBlock built;
    // The 16-bit address is put together from two random bytes, high byte first.
    FillBootBlock(built, kCommandProgram, static_cast<uint16_t>(byte(random) << 8 | byte(random)),
                  data);
    // The CRC covers the 70 bytes from index 1 to 70, from the 00 after the leading 01 through the
    // 03 after the data. It is stored high byte first at 71 and 72, before the closing 04.
    const uint16_t expected = ReferenceX25(built.data() + 1, 70);
    ASSERT_EQ(built[71], expected >> 8) << "block " << n;
    ASSERT_EQ(built[72], expected & 0xFF) << "block " << n;
  }
}

TEST(BootBlock, EndAndResetCommandsByteForByte) {
  BootBlock block;
  FillCommandBlock(block, kCommandEnd);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), Command(0x04, 0x88, 0xC6));
  FillCommandBlock(block, kCommandReset);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), Command(0x05, 0x43, 0x9A));
}

}  // namespace
}  // namespace glacien::reflash
