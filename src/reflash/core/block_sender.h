#pragma once

#include <cstdint>
#include <functional>

#include "common/clock.h"
#include "reflash/core/boot_block.h"
#include "reflash/core/firmware_file.h"
#include "usblink/usb_link.h"

namespace glacien::reflash {

inline constexpr uint8_t kMaxRetries = 10;  // a block is tried at most 11 times
inline constexpr Millis kAfterFailedBlock{10};

// What the updater says to the unit's boot firmware: the mode query, the boot command, the
// program blocks with acknowledgement and retries, and the reset and end commands.
// How many program blocks a pass over `image` sends.
int BlockCount(const FirmwareImage& image);

// Where a pass is: the block being sent (1 for the first) of how many.
struct BlockProgress {
  int blockNumber = 0;
  int blockCount = 0;
};
enum class PassOutcome { kSucceeded, kFailed, kCancelled };

class BlockSender {
 public:
  BlockSender(usb::UsbLink& link, Clock& clock, FirmwareImage& image);

  uint8_t QueryBootMode();
  void SendBootCommand();
  // Fills BootBlock with the next program block, or clears loadingActive.
  void BuildNextBlock();
  // One pass over every program block. Ends early, as a failed pass, once `cancelled` says so;
  // it is asked before every attempt and while a transfer waits.
  void SendProgramBlocks();
  void SendReset();
  void SendEnd();

  const BootBlock& bootBlock() const { return bootBlock_; }

  bool loadingActive = false;
  bool downloadFailed = false;
  int32_t packetCount = 0;
  std::function<bool()> cancelled;
  // Told of each block as it is built, and of how each pass ended.
  std::function<void(const BlockProgress&)> progress;
  std::function<void(PassOutcome)> outcome;

 private:
  void SendCommand(uint8_t command);
  bool Cancelled() const { return cancelled && cancelled(); }
  // Lets queued events and timers run while a transfer waits (the window's, when the update runs
  // on its thread); true when the wait is to end.
  bool PumpAndAskCancel();
  void Report(PassOutcome passOutcome) {
    if (outcome) outcome(passOutcome);
  }

  usb::UsbLink& link_;
  Clock& clock_;
  FirmwareImage& image_;
  BootBlock bootBlock_{};
  uint8_t tries_ = 0;
};

}  // namespace glacien::reflash
