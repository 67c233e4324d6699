#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <linux/usb/functionfs.h>

namespace glacien::sim {

// The unit's USB function on a mounted FunctionFS instance: one vendor interface with a bulk IN
// and a bulk OUT endpoint of 64-byte packets, full speed. The UDC is bound by whoever set up the
// gadget in configfs; this only serves the function.
class FfsFunction {
 public:
  // Writes the descriptors and strings to `dir`/ep0 and opens the endpoint files. Throws
  // std::system_error naming the file on failure.
  explicit FfsFunction(const std::string& dir);
  ~FfsFunction();
  FfsFunction(const FfsFunction&) = delete;
  FfsFunction& operator=(const FfsFunction&) = delete;

  // Blocks until events arrive on ep0 or `timeoutMs` passes; returns what arrived. A control
  // request addressed to the function is refused with a stall, as the unit has none.
  std::vector<usb_functionfs_event> WaitEvents(int timeoutMs);

  // One packet from the OUT endpoint; blocks while the function is disabled. Returns the byte
  // count, or -errno (EINTR when the thread was signalled, ESHUTDOWN when the bus went away).
  int ReadPacket(std::span<uint8_t> packet);
  // Sends one reply on the IN endpoint, with a zero-length packet after it when it fills its
  // last packet. Returns 0 or -errno; a signal dequeues the unsent reply.
  int WriteReply(std::span<const uint8_t> reply);
  // Halts the IN endpoint, so the host's read of the reply fails with a stall.
  void StallIn();

  static std::vector<uint8_t> Descriptors();
  static std::vector<uint8_t> Strings();

 private:
  int ep0_ = -1;
  int epIn_ = -1;
  int epOut_ = -1;
};

}  // namespace glacien::sim
