#include "sim/boot_firmware.h"

#include <algorithm>
#include <limits>

#include "sim/sim_unit.h"

namespace glacien::sim {

namespace {

constexpr size_t kBlockSize = 74;
constexpr size_t kDataAt = 6;
constexpr size_t kDataSize = 64;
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
  if (request.size() == 3 && request[1] == 0x01 && request[2] == 0x04) {
    // The mode query: a packet 1 frame whose first payload bytes say "boot firmware".
    out.reply.assign(28, 0);
    out.reply[0] = 0x01;
    out.reply[1] = 0x01;
    out.reply[2] = 0x02;
    out.reply[4] = kMarker;
    out.reply[27] = 0x04;
    return out;
  }
  const bool framed = request.size() == kBlockSize && request[1] == 0x00 && request[5] == 0x02 &&
                      request[70] == 0x03 && request[73] == 0x04;
  if (!framed) {
    out.kind = SimOutcome::Kind::kNoReply;
    return out;
  }
  switch (request[2]) {
    case kProgram: {
      const uint16_t crc = Crc16X25(request.subspan(1, 70));
      const bool crcOk = request[71] == (crc >> 8) && request[72] == (crc & 0xFF);
      if (!crcOk) ++crcErrors_;
      if (!crcOk || refuseBlocks_ > 0) {
        if (crcOk) {
          --refuseBlocks_;
          ++blocksRefused_;
        }
        out.reply = {0x01, kNak, 0x04};
        return out;
      }
      const size_t address = (request[3] << 8) | request[4];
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
  refuseBlocks_ = count > std::numeric_limits<int>::max() - refuseBlocks_
                      ? std::numeric_limits<int>::max()
                      : refuseBlocks_ + count;
}

}  // namespace glacien::sim
