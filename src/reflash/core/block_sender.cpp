#include "reflash/core/block_sender.h"

namespace glacien::reflash {

namespace {

// The boot firmware's echo is compared as the original compared it: as zero-terminated strings,
// so a program block (byte 1 is 0x00) is acknowledged by any reply starting 01 00.
bool EqualAsStrings(const BootBlock& reply, const BootBlock& sent) {
  for (size_t i = 0; i < kBootBlockSize; ++i) {
    if (reply[i] != sent[i]) return false;
    if (sent[i] == 0) return true;
  }
  return true;
}

// A block whose echo is read from a port that is not open (the all-ones status) fails at once.
// A request that could not be written is retried like a wrong echo.
bool FailsAtOnce(const usb::TransferResult& result) {
  return result.step == usb::TransferResult::Step::kRead &&
         result.status == usb::kStatusInvalidHandle;
}

}  // namespace

int BlockCount(const FirmwareImage& image) {
  // As BuildNextBlock cuts them: from the read position while it is below the data length.
  if (image.dataLength <= kImageHeaderSize) return 0;
  return static_cast<int>((image.dataLength - kImageHeaderSize + block::kDataSize - 1) /
                          block::kDataSize);
}

BlockSender::BlockSender(usb::UsbLink& link, Clock& clock, FirmwareImage& image)
    : link_(link), clock_(clock), image_(image) {}

uint8_t BlockSender::QueryBootMode() {
  std::array<uint8_t, kModeReplyCapacity> reply{};  // no reply reads as normal firmware
  link_.UsbTransactAbandonable(kModeQuery, reply, [this] { return PumpAndAskCancel(); });
  link_.UsbResetPipe(usb::kPipeIn);
  return reply[kModeReplyByte];
}

void BlockSender::SendBootCommand() {
  std::array<uint8_t, kBootReplyCapacity> reply{};
  link_.UsbTransactAbandonable(kBootCommand, reply, [this] { return PumpAndAskCancel(); });
  link_.UsbResetPipe(usb::kPipeIn);
  link_.UsbResetPipe(usb::kPipeOut);
}

void BlockSender::BuildNextBlock() {
  if (image_.readPosition >= image_.dataLength ||
      image_.readPosition + block::kDataSize > image_.bytes.size()) {
    loadingActive = false;
    return;
  }
  packetCount += 1;
  const std::span<const uint8_t, block::kDataSize> data(image_.bytes.data() + image_.readPosition,
                                                        block::kDataSize);
  FillBootBlock(bootBlock_, kCommandProgram, static_cast<uint16_t>(image_.startAddress), data);
  image_.readPosition += block::kDataSize;
  image_.startAddress += block::kDataSize;
  if (progress) progress({packetCount, BlockCount(image_)});
}

void BlockSender::SendProgramBlocks() {
  if (!link_.deviceAttached()) {
    // Nothing was sent, so the pass cannot count as a success.
    downloadFailed = true;
    Report(PassOutcome::kFailed);
    return;
  }
  while (loadingActive) {
    clock_.ProcessPendingEvents();
    BuildNextBlock();
    if (!loadingActive) break;
    tries_ = 0;
    bool failed = false;
    for (;;) {
      if (Cancelled()) {
        loadingActive = false;
        downloadFailed = true;
        Report(PassOutcome::kCancelled);
        return;
      }
      BootBlock reply{};
      const usb::TransferResult result =
          link_.UsbTransactAbandonable(bootBlock_, std::span(reply).first(kBlockEchoSize),
                                       [this] { return PumpAndAskCancel(); });
      if (result.ok() && result.bytes == kBlockEchoSize && EqualAsStrings(reply, bootBlock_)) break;
      // An abandoned attempt is no failure of the block: nothing, not even the reset, follows.
      if (Cancelled()) continue;
      if (FailsAtOnce(result) || tries_ >= kMaxRetries) {
        failed = true;
        break;
      }
      ++tries_;
    }
    if (failed) {
      downloadFailed = true;
      SendReset();
      clock_.Sleep(kAfterFailedBlock);
    }
  }
  Report(downloadFailed ? PassOutcome::kFailed : PassOutcome::kSucceeded);
}

bool BlockSender::PumpAndAskCancel() {
  clock_.ProcessPendingEvents();
  return Cancelled();
}

void BlockSender::SendCommand(uint8_t command) {
  FillCommandBlock(bootBlock_, command);
  link_.UsbSend(bootBlock_, [this] { return PumpAndAskCancel(); });
}

void BlockSender::SendReset() {
  SendCommand(kCommandReset);
}

void BlockSender::SendEnd() {
  SendCommand(kCommandEnd);
}

}  // namespace glacien::reflash
