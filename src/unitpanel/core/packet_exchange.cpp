#include "unitpanel/core/packet_exchange.h"

#include <span>

#include "common/guard.h"

namespace glacien::unitpanel {

using namespace layout;

namespace {
constexpr Millis kInitialReadPause{50};
}

PacketExchange::PacketExchange(usb::UsbLink& link, PacketCatalogue& catalogue,
                               StatusMessages& messages, Dialogs& dialogs)
    : link_(link), catalogue_(catalogue), messages_(messages), dialogs_(dialogs) {
  catalogue_.SetExchange(this);
}

bool PacketExchange::ExchangePacket(const uint8_t* request) {
  if (!UsbReady) return true;

  // The read test comes first, so a read request needs nothing in bytes 3..27.
  size_t length;
  if (request[0] == kFrameStart && request[kFrameByteKind] == kKindRead) {
    length = kReadRequestSize;
  } else if (request[0] == kFrameStart && request[kFrameByteEnd] == kFrameEnd) {
    length = kWriteRequestSize;
  } else {
    length = kMalformedRequestSize;
    dialogs_.ShowMessage("Error in size : " + std::to_string(length));
  }

  bool answered = true;
  Guarded(dialogs_, [&] {
    // A short reply must not leave an earlier reply's bytes for the parser to see.
    reply_.fill(0);
    const usb::UsbResult result =
        link_.UsbTransact(request, static_cast<uint8_t>(length), reply_.data(), kReplyCapacity);
    if (result != kReadRequestSize && result != kWriteRequestSize) {
      messages_.push_back(kUsbConnectionLost);
      link_.UsbResetPipe(usb::kPipeOut);
      link_.UsbResetPipe(usb::kPipeIn);
      answered = false;
      return;
    }
    if (reply_[0] != kFrameStart || reply_[kFrameByteKind] != kKindData) return;
    const std::span<const uint8_t> payload(reply_.data() + kPayloadOffset, kPayloadSize);
    switch (reply_[kFrameBytePacket]) {
      case kPacketLiveStatus:
        catalogue_.ComDataPacket1Packet(payload);
        break;
      case kPacketUnitConfig:
        catalogue_.ComDataPacket2Packet(payload);
        break;
      case kPacketFanSettings:
        catalogue_.ComDataPacket3Packet(payload);
        break;
      case kPacketLine1:
        catalogue_.ComDataPacket6Packet(payload);
        break;
      case kPacketLine2:
        catalogue_.ComDataPacket7Packet(payload);
        break;
      default:
        break;  // packets without a parser are ignored
    }
  });
  return answered;
}

bool PacketExchange::SendReadRequest(uint8_t packet) {
  std::array<uint8_t, kRequestBufferSize> request{};
  request[0] = kFrameStart;
  request[kFrameBytePacket] = packet;
  request[kFrameByteKind] = kKindRead;
  return ExchangePacket(request.data());
}

void PacketExchange::ReadInitialPackets(Clock& clock) {
  std::array<uint8_t, kRequestBufferSize> request{};
  for (const uint8_t packet :
       {kPacketLiveStatus, kPacketUnitConfig, kPacketFanSettings, kPacketLine1}) {
    request[0] = kFrameStart;
    request[kFrameBytePacket] = packet;
    request[kFrameByteKind] = kKindRead;
    ExchangePacket(request.data());
    clock.Sleep(kInitialReadPause);
  }
}

}  // namespace glacien::unitpanel
