#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace glacien::sim {

// Cuts the bytes arriving on the unit's OUT endpoint into request frames. The host ends each
// request with a short packet, but a request that fills whole packets without a zero-length
// packet runs into the next one, so frames are cut by their own length rules: a firmware block
// (byte 1 = 0x00) is 74 bytes, a read request (byte 2 = 0x04) 3, anything else 28. Whatever
// is left when a transfer ends is handed on as it stands, as the firmware would see it.
class RequestFramer {
 public:
  static constexpr size_t kPacketSize = 64;

  // Takes the bytes of one packet read; a packet shorter than kPacketSize ends the transfer.
  // Returns the frames completed by it, oldest first.
  std::vector<std::vector<uint8_t>> Feed(std::span<const uint8_t> packet);
  // Drops a partial frame (the bus went away in the middle of a transfer).
  void Reset() { pending_.clear(); }

  // The length of the frame that starts with `head`, or 0 while too few bytes are known.
  static size_t FrameLength(std::span<const uint8_t> head);

 private:
  std::vector<uint8_t> pending_;
};

// A reply that fills its last packet needs a zero-length packet after it, or the host's read
// waits for more and merges it with the next reply.
constexpr bool NeedsZeroLengthPacket(size_t length) {
  return length > 0 && length % RequestFramer::kPacketSize == 0;
}

}  // namespace glacien::sim
