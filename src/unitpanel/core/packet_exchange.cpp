#include "unitpanel/core/packet_exchange.h"

#include <algorithm>
#include <memory>
#include <span>

#include "common/guard.h"

namespace glacien::unitpanel {

using namespace layout;

namespace {
constexpr Millis kInitialReadPause{50};
}

PacketExchange::PacketExchange(usb::UsbLink& link, ReplyHandler onReply, StatusMessages& messages,
                               Dialogs& dialogs)
    : link_(link), onReply_(std::move(onReply)), messages_(messages), dialogs_(dialogs) {}

void PacketExchange::ExchangePacket(const uint8_t* request, Answered after) {
  if (!UsbReady) {
    if (after) after(true);
    return;
  }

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

  if (worker_ == nullptr) {
    // A reply of its own: a reply handler may start the next exchange before this one is done.
    Reply reply{};
    bool answered = true;
    Guarded(dialogs_, [&] {
      answered = Transfer(request, length, reply);
      HandleReply(answered, reply);
    });
    if (after) after(answered);
    return;
  }
  // The worker gets copies: the caller's buffers are gone by the time it runs.
  struct Job {
    std::array<uint8_t, kRequestBufferSize> request{};
    Reply reply{};
    bool answered = false;
  };
  auto job = std::make_shared<Job>();
  std::copy_n(request, std::min(length, job->request.size()), job->request.begin());
  ++outstanding_;
  worker_->Run(
      [this, job, length] { job->answered = Transfer(job->request.data(), length, job->reply); },
      [this, job, after = std::move(after)] {
        --outstanding_;
        Guarded(dialogs_, [&] { HandleReply(job->answered, job->reply); });
        if (after) after(job->answered);
        if (onReplyHandled) onReplyHandled();
      });
}

void PacketExchange::SetWorker(Worker* worker) {
  if (worker == nullptr && worker_ != nullptr) worker_->WaitIdle();
  worker_ = worker;
}

bool PacketExchange::Transfer(const uint8_t* request, size_t length, Reply& reply) {
  // A short reply must not leave an earlier reply's bytes for the parser to see.
  reply.fill(0);
  const usb::TransferResult result = link_.UsbTransact(std::span<const uint8_t>(request, length),
                                                       std::span(reply).first(kReplyCapacity));
  if (result.ok() && (result.bytes == kAcknowledgementReplySize || result.bytes == kDataReplySize))
    return true;
  link_.UsbResetPipe(usb::kPipeOut);
  link_.UsbResetPipe(usb::kPipeIn);
  return false;
}

void PacketExchange::HandleReply(bool answered, const Reply& reply) {
  if (!answered) {
    messages_.push_back(kUsbConnectionLost);
    return;
  }
  if (reply[0] != kFrameStart || reply[kFrameByteKind] != kKindData) return;
  if (onReply_)
    onReply_(reply[kFrameBytePacket],
             std::span<const uint8_t>(reply.data() + kPayloadOffset, kPayloadSize));
}

void PacketExchange::SendReadRequest(uint8_t packet, Answered after) {
  std::array<uint8_t, kRequestBufferSize> request{};
  request[0] = kFrameStart;
  request[kFrameBytePacket] = packet;
  request[kFrameByteKind] = kKindRead;
  ExchangePacket(request.data(), std::move(after));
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
