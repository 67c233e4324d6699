#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace glacien::reflash {

// One 74-byte block of the boot firmware's protocol: program data, or the end and reset
// commands.
inline constexpr size_t kBootBlockSize = 74;
using BootBlock = std::array<uint8_t, kBootBlockSize>;

namespace block {
inline constexpr size_t kCommand = 2;
inline constexpr size_t kAddressHigh = 3;
inline constexpr size_t kAddressLow = 4;
inline constexpr size_t kData = 6;
inline constexpr size_t kDataSize = 64;
inline constexpr size_t kEtx = 70;
inline constexpr size_t kCrcHigh = 71;
inline constexpr size_t kCrcLow = 72;
inline constexpr size_t kEnd = 73;
// The CRC covers everything after the leading 0x01 up to and including the 0x03.
inline constexpr size_t kCrcFirst = 1;
inline constexpr size_t kCrcCount = 70;
static_assert(kData + kDataSize == kEtx && kEnd + 1 == kBootBlockSize);
static_assert(kCrcFirst + kCrcCount == kEtx + 1);
}  // namespace block

inline constexpr uint8_t kCommandProgram = 0x00;
inline constexpr uint8_t kCommandEnd = 0x04;
inline constexpr uint8_t kCommandReset = 0x05;

// The mode query is the control centre's read request of packet 1; the boot firmware answers
// it with kBootModeMarker in byte 4.
inline constexpr std::array<uint8_t, 3> kModeQuery{0x01, 0x01, 0x04};
inline constexpr size_t kModeReplyCapacity = 28;
inline constexpr size_t kModeReplyByte = 4;
inline constexpr uint8_t kBootModeMarker = 0xBD;
inline constexpr std::array<uint8_t, 3> kBootCommand{0x01, 0xBD, 0x04};
inline constexpr size_t kBootReplyCapacity = 3;
// The boot firmware acknowledges a program block by echoing it whole.
inline constexpr size_t kBlockEchoSize = 74;
static_assert(kBlockEchoSize == kBootBlockSize);

// CRC-16/X-25 (reflected 0x1021, initial 0xFFFF, final XOR 0xFFFF).
uint16_t Crc16X25(const uint8_t* data, size_t count);

void FillBootBlock(BootBlock& out, uint8_t command, uint16_t address,
                   std::span<const uint8_t, block::kDataSize> data);
// The end and reset commands carry no address and 64 bytes of 0xFF.
void FillCommandBlock(BootBlock& out, uint8_t command);

}  // namespace glacien::reflash
