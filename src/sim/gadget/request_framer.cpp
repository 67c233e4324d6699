/*
 * Accumulates OUT-endpoint bytes and cuts them into frames with FrameLength. Whenever a short
 * packet ends the transfer, the leftover bytes are emitted as one frame.
 */
#include "sim/gadget/request_framer.h"

namespace glacien::sim {

namespace {

constexpr size_t kReadLength = 3;
constexpr size_t kWriteLength = 28;
constexpr size_t kBlockLength = 74;
constexpr uint8_t kFrameStart = 0x01;
constexpr uint8_t kBlockMarker = 0x00;
constexpr uint8_t kReadMarker = 0x04;

}  // namespace

size_t RequestFramer::FrameLength(std::span<const uint8_t> head) {
  if (head.size() < 3) return 0;
  if (head[0] != kFrameStart) return 0;  // no rule applies: the transfer's end decides
  if (head[1] == kBlockMarker) return kBlockLength;
  return head[2] == kReadMarker ? kReadLength : kWriteLength;
}

std::vector<std::vector<uint8_t>> RequestFramer::Feed(std::span<const uint8_t> packet) {
  pending_.insert(pending_.end(), packet.begin(), packet.end());
  std::vector<std::vector<uint8_t>> frames;
  for (;;) {
    const size_t length = FrameLength(pending_);
    // Take a 74-byte block sent as 64 + 10 bytes: after the first packet, 64 < 74, so the bytes
    // wait; the second packet completes the frame.
    if (length == 0 || pending_.size() < length) break;
    frames.emplace_back(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(length));
  }
  // A full 64-byte packet keeps any remainder pending for the next read.
  if (packet.size() < kPacketSize && !pending_.empty()) {
    frames.push_back(std::move(pending_));
    pending_.clear();
  }
  return frames;
}

}  // namespace glacien::sim
