/*
 * Simulates the unit's boot firmware. Exchange answers the 3-byte mode query with a fixed 28-byte
 * frame carrying kMarker, and otherwise accepts only well-formed 74-byte blocks. A program block
 * with a correct CRC is copied into a 64 KiB flash image that starts as all 0xFF, and the block is
 * echoed back. A bad CRC, or a refusal armed by RefuseBlocks, gets a 3-byte NAK instead. End and
 * reset commands get no reply, and end tells the caller through `action` to restart into the
 * normal firmware.
 */
#include "sim/boot_firmware.h"

#include <algorithm>
#include <limits>

#include "sim/sim_unit.h"

namespace glacien::sim {

namespace {

// The boot firmware's block: start, 0x00, command, address high and low, 0x02, 64 data bytes,
// 0x03, CRC high and low, end. The CRC covers bytes 1 to 70.
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kFrameEnd = 0x04;
// The block is 1 start byte, the zero byte, the command, 2 address bytes, the data start, 64 data
// bytes, the data end, 2 CRC bytes and the end byte, which adds up to 74 bytes.
constexpr size_t kBlockSize = 74;
constexpr size_t kByteZero = 1;
constexpr size_t kByteCommand = 2;
constexpr size_t kAddressHigh = 3;
constexpr size_t kAddressLow = 4;
constexpr size_t kByteDataStart = 5;
constexpr uint8_t kDataStart = 0x02;
constexpr size_t kDataAt = 6;
constexpr size_t kDataSize = 64;
constexpr size_t kByteDataEnd = kDataAt + kDataSize;  // 70
constexpr uint8_t kDataEnd = 0x03;
constexpr size_t kCrcHigh = 71;
constexpr size_t kCrcLow = 72;
constexpr size_t kByteEnd = kBlockSize - 1;
// The mode query is a read of packet 1; its answer a packet 1 frame with the marker.
constexpr size_t kQuerySize = 3;
constexpr uint8_t kLivePacket = 0x01;
constexpr uint8_t kKindRead = 0x04;
constexpr uint8_t kKindData = 0x02;
constexpr size_t kQueryReplySize = 28;
constexpr size_t kMarkerAt = 4;
constexpr uint8_t kProgram = 0x00;
constexpr uint8_t kEnd = 0x04;
constexpr uint8_t kReset = 0x05;
constexpr uint8_t kNak = 0x15;

// Bit by bit, deliberately unlike the updater's byte-wise form.
uint16_t Crc16X25(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
  }
  return static_cast<uint16_t>(~crc);
}

}  // namespace

BootFirmware::BootFirmware() : flash_(kFlashSize, 0xFF) {}

SimOutcome BootFirmware::Exchange(std::span<const uint8_t> request, Action& action) {
  action = Action::kNone;
  SimOutcome out;
  if (request.size() == kQuerySize && request[1] == kLivePacket && request[2] == kKindRead) {
    // The mode query: a packet 1 frame whose first payload bytes say "boot firmware".
    out.reply.assign(kQueryReplySize, 0);
    out.reply[0] = kStart;
    out.reply[1] = kLivePacket;
    out.reply[2] = kKindData;
    out.reply[kMarkerAt] = kMarker;
    out.reply.back() = kFrameEnd;
    return out;
  }
  const bool framed = request.size() == kBlockSize && request[kByteZero] == 0x00 &&
                      request[kByteDataStart] == kDataStart && request[kByteDataEnd] == kDataEnd &&
                      request[kByteEnd] == kFrameEnd;
  if (!framed) {
    out.kind = SimOutcome::Kind::kNoReply;
    return out;
  }
  switch (request[kByteCommand]) {
    case kProgram: {
      // This covers bytes 1 to 70 (length 70 - 1 + 1): everything between the start byte and the
      // CRC.
      const uint16_t crc = Crc16X25(request.subspan(kByteZero, kByteDataEnd - kByteZero + 1));
      const bool crcOk = request[kCrcHigh] == (crc >> 8) && request[kCrcLow] == (crc & 0xFF);
      // A bad CRC does not use up a refusal; only blocks with a correct CRC decrement
      // refuseBlocks_ and count as refused.
      if (!crcOk) ++crcErrors_;
      if (!crcOk || refuseBlocks_ > 0) {
        if (crcOk) {
          --refuseBlocks_;
          ++blocksRefused_;
        }
        out.reply = {kStart, kNak, kFrameEnd};
        return out;
      }
      // A block at 0xFFF0 writes its first 16 bytes at the top of flash and wraps the other 48 to
      // 0x0000.
      const size_t address = (request[kAddressHigh] << 8) | request[kAddressLow];
      for (size_t i = 0; i < kDataSize; ++i)
        flash_[(address + i) % kFlashSize] = request[kDataAt + i];
      ++blocksWritten_;
      out.reply.assign(request.begin(), request.end());
      return out;
    }
    case kEnd:
      ++ends_;
      action = Action::kRestartToNormal;
      break;
    case kReset:
      ++resets_;
      break;
    default:
      break;
  }
  out.kind = SimOutcome::Kind::kNoReply;
  return out;
}

void BootFirmware::RefuseBlocks(int count) {
  if (count <= 0) return;
  // The add saturates: with 5 already pending and a count of INT_MAX - 2, the sum would overflow,
  // so the countdown stops at INT_MAX.
  refuseBlocks_ = count > std::numeric_limits<int>::max() - refuseBlocks_
                      ? std::numeric_limits<int>::max()
                      : refuseBlocks_ + count;
}

}  // namespace glacien::sim
