#include "reflash/core/block_sender.h"

#include <cstdio>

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

BlockSender::BlockSender(usb::UsbLink& link, Clock& clock, FirmwareImage& image, ReflashForm& form,
                         std::function<void()> formChanged)
    : link_(link),
      clock_(clock),
      image_(image),
      form_(form),
      formChanged_(std::move(formChanged)) {}

uint8_t BlockSender::QueryBootMode() {
  std::array<uint8_t, kModeReplyCapacity> reply{};  // no reply reads as normal firmware
  link_.UsbTransact(kModeQuery.data(), kModeQuery.size(), reply.data(), kModeReplyCapacity);
  link_.UsbResetPipe(usb::kPipeIn);
  return reply[kModeReplyByte];
}

void BlockSender::GoBootClick() {
  std::array<uint8_t, kBootReplyCapacity> reply{};
  link_.UsbTransact(kBootCommand.data(), kBootCommand.size(), reply.data(), kBootReplyCapacity);
  link_.UsbResetPipe(usb::kPipeIn);
  link_.UsbResetPipe(usb::kPipeOut);
}

void BlockSender::BuildNextBlock() {
  if (image_.readPosition >= image_.dataLength ||
      image_.readPosition + block::kDataSize > image_.bytes.size()) {
    loadingActive = false;
    return;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%03X", static_cast<unsigned>(packetCount));
  form_.Label2.caption = std::string(texts::kPacketNr) + number;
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
      BootBlock reply{};
      const usb::UsbResult n = link_.UsbTransact(bootBlock_.data(), kBootBlockSize, reply.data(),
                                                 static_cast<int32_t>(kBootBlockSize));
      if (n == kBootBlockSize && EqualAsStrings(reply, bootBlock_)) break;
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

void BlockSender::SendCommand(uint8_t command) {
  FillCommandBlock(bootBlock_, command);
  link_.UsbSend(bootBlock_.data(), kBootBlockSize);
}

void BlockSender::ResetClick() {
  SendCommand(kCommandReset);
}

void BlockSender::EndClick() {
  SendCommand(kCommandEnd);
}

}  // namespace glacien::reflash
