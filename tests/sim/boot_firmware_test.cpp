/*
 * Checks the simulated boot firmware and the unit's switch into and out of it. `Block` builds a
 * 74-byte program block: start byte, command, a big-endian address, a 64-byte fill framed by 0x02
 * and 0x03, then a CRC sent high byte first and the closing 0x04. The first test feeds blocks
 * straight to `BootFirmware` and reads its flash back. The second drives a whole `SimUnit` through
 * a restart into boot mode and back.
 */
#include "sim/boot_firmware.h"

#include <gtest/gtest.h>

#include <limits>

#include "sim/sim_unit.h"

namespace glacien::sim {
namespace {

// A program block with the CRC of the published check (CRC-16/X-25 of bytes 1 to 70).
std::vector<uint8_t> Block(uint16_t address, uint8_t fill) {
  std::vector<uint8_t> b{
      0x01, 0x00, 0x00, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF),
      0x02};
  b.insert(b.end(), 64, fill);
  b.push_back(0x03);
  uint16_t crc = 0xFFFF;
  // Indices 1 to 70 run from the command byte through the 0x03 after the fill, so the CRC skips
  // only the leading 0x01.
  for (size_t i = 1; i <= 70; ++i) {
    crc ^= b[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  crc = static_cast<uint16_t>(~crc);
  b.insert(b.end(), {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc & 0xFF), 0x04});
  return b;
}

TEST(BootFirmware, WritesAndEchoesGoodBlocksAndRefusesBadOnes) {
  BootFirmware boot;
  BootFirmware::Action action;
  const auto good = Block(0x1000, 0xA5);
  EXPECT_EQ(boot.Exchange(good, action).reply, good);
  EXPECT_EQ(boot.flash()[0x1000], 0xA5);
  EXPECT_EQ(boot.flash()[0x103F], 0xA5);
  // One past the 64 written bytes, this byte keeps the unwritten value 0xFF.
  EXPECT_EQ(boot.flash()[0x1040], 0xFF);

  auto corrupt = Block(0x2000, 0x11);
  // Index 40 lies in the fill, so flipping one bit breaks the CRC.
  corrupt[40] ^= 0x01;
  EXPECT_NE(boot.Exchange(corrupt, action).reply, corrupt);
  EXPECT_EQ(boot.flash()[0x2000], 0xFF);
  EXPECT_EQ(boot.crcErrors(), 1);

  // One refusal turns away the first send of a good block, and the repeat is echoed.
  boot.RefuseBlocks(1);
  const auto next = Block(0x2000, 0x22);
  EXPECT_NE(boot.Exchange(next, action).reply, next);
  EXPECT_EQ(boot.Exchange(next, action).reply, next);

  // Counts add up without wrapping round to "refuse nothing".
  boot.RefuseBlocks(std::numeric_limits<int>::max());
  boot.RefuseBlocks(std::numeric_limits<int>::max());
  boot.RefuseBlocks(-5);
  EXPECT_NE(boot.Exchange(next, action).reply, next);
}

TEST(BootFirmware, TheUnitRestartsBetweenItsTwoFirmwares) {
  SimUnit unit;
  unit.Advance(Millis(10000));
  EXPECT_NE(unit.Exchange(std::vector<uint8_t>{0x01, 0x01, 0x04}).reply[4], 0xBD);
  unit.Exchange(std::vector<uint8_t>{0x01, 0xBD, 0x04});
  EXPECT_FALSE(unit.plugged());
  // `Advance` takes an absolute simulated time, so the restart is due `kRestartDelay` after the 10
  // s already reached.
  EXPECT_EQ(unit.NextEventTime(), Millis(10000) + SimUnit::kRestartDelay);
  unit.Advance(Millis(10000) + SimUnit::kRestartDelay);
  EXPECT_TRUE(unit.plugged());
  EXPECT_EQ(unit.Exchange(std::vector<uint8_t>{0x01, 0x01, 0x04}).reply[4], 0xBD);

  // An end block for address 0 with its CRC written out, which returns the unit to its normal
  // firmware.
  std::vector<uint8_t> end{0x01, 0x00, 0x04, 0x00, 0x00, 0x02};
  end.insert(end.end(), 64, 0xFF);
  end.insert(end.end(), {0x03, 0x88, 0xC6, 0x04});
  unit.Exchange(end);
  unit.Advance(Millis(20000));
  EXPECT_TRUE(unit.plugged());
  EXPECT_FALSE(unit.bootMode());
}

}  // namespace
}  // namespace glacien::sim
