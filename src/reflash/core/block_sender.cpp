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

}  // namespace

int BlockCount(const FirmwareImage& image) {
  // As BuildNextBlock cuts them: from the read position while it is below the data length.
  if (image.dataLength <= kImageHeaderSize) return 0;
  return static_cast<int>((image.dataLength - kImageHeaderSize + block::kDataSize - 1) /
                          block::kDataSize);
}

std::string ProgressText(int block, int blocks) {
  const int percent = blocks > 0 ? block * 100 / blocks : 0;
  return std::string(texts::kBlock) + std::to_string(block) + texts::kOf + std::to_string(blocks) +
         " (" + std::to_string(percent) + " %)";
}

BlockSender::BlockSender(usb::UsbLink& link, Clock& clock, FirmwareImage& image, ReflashForm& form,
                         std::function<void()> formChanged)
    : link_(link),
      clock_(clock),
      image_(image),
      form_(form),
      formChanged_(std::move(formChanged)) {}

uint8_t BlockSender::QueryBootMode() {
  std::array<uint8_t, kModeReplyCapacity> reply{};  // no reply reads as normal firmware
  link_.UsbTransactAbandonable(kModeQuery.data(), kModeQuery.size(), reply.data(),
                               kModeReplyCapacity, [this] { return PumpAndAskCancel(); });
  link_.UsbResetPipe(usb::kPipeIn);
  return reply[kModeReplyByte];
}

void BlockSender::GoBootClick() {
  std::array<uint8_t, kBootReplyCapacity> reply{};
  link_.UsbTransactAbandonable(kBootCommand.data(), kBootCommand.size(), reply.data(),
                               kBootReplyCapacity, [this] { return PumpAndAskCancel(); });
  link_.UsbResetPipe(usb::kPipeIn);
  link_.UsbResetPipe(usb::kPipeOut);
}

void BlockSender::BuildNextBlock() {
  if (image_.readPosition >= image_.dataLength ||
      image_.readPosition + block::kDataSize > image_.bytes.size()) {
    loadingActive = false;
    return;
  }
  form_.Label2.caption = ProgressText(packetCount + 1, BlockCount(image_));
  form_.ProgressBar1.position += 1;
  packetCount += 1;
  const std::span<const uint8_t, block::kDataSize> data(image_.bytes.data() + image_.readPosition,
                                                        block::kDataSize);
  FillBootBlock(bootBlock_, kCommandProgram, static_cast<uint16_t>(image_.startAddress), data);
  image_.readPosition += block::kDataSize;
  image_.startAddress += block::kDataSize;
  if (formChanged_) formChanged_();
}

void BlockSender::LoadClick() {
  if (!link_.deviceAttached()) {
    // Nothing was sent, so the pass cannot count as a success.
    downloadFailed = true;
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
        return;
      }
      BootBlock reply{};
      const usb::UsbResult n = link_.UsbTransactAbandonable(
          bootBlock_.data(), kBootBlockSize, reply.data(), static_cast<int32_t>(kBootBlockSize),
          [this] { return PumpAndAskCancel(); });
      if (n == kBootBlockSize && EqualAsStrings(reply, bootBlock_)) break;
      // An abandoned attempt is no failure of the block: nothing, not even the reset, follows.
      if (Cancelled()) continue;
      if (n == kAllOnes || tries_ >= kMaxRetries) {
        failed = true;
        break;
      }
      ++tries_;
    }
    if (failed) {
      downloadFailed = true;
      ResetClick();
      clock_.Sleep(kAfterFailedBlock);
    }
  }
}

bool BlockSender::PumpAndAskCancel() {
  clock_.ProcessPendingEvents();
  return Cancelled();
}

void BlockSender::SendCommand(uint8_t command) {
  FillCommandBlock(bootBlock_, command);
  link_.UsbSend(bootBlock_.data(), kBootBlockSize, [this] { return PumpAndAskCancel(); });
}

void BlockSender::ResetClick() {
  SendCommand(kCommandReset);
}

void BlockSender::EndClick() {
  SendCommand(kCommandEnd);
}

}  // namespace glacien::reflash
