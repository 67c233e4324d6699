/*
 * Carries request frames to the unit over the USB link and passes each data reply to a handler.
 * ExchangePacket sizes and copies a frame, then transfers it at once when there is no worker. With
 * a worker it queues the request, and StartNext runs one transfer at a time. The completion step
 * handles the reply and the after callback before starting the next transfer. Release drops the
 * queue and hands the device back, Reclaim takes it again, and SetWorker(nullptr) waits for the
 * worker and runs the queued requests on the calling thread.
 */
#include "unitpanel/core/packet_exchange.h"

#include <algorithm>
#include <memory>
#include <span>

#include "common/guard.h"

namespace glacien::unitpanel {

using namespace layout;

namespace {
constexpr Millis kInitialReadPause{50};

bool IsRead(size_t length) {
  // A frame counts as a read exactly when ExchangePacket sized it as one.
  return length == kReadRequestSize;
}
bool IsLiveRead(const std::array<uint8_t, kRequestBufferSize>& frame, size_t length) {
  return IsRead(length) && frame[kFrameBytePacket] == kPacketLiveStatus;
}
}  // namespace

PacketExchange::PacketExchange(usb::UsbLink& link, ReplyHandler onReply, StatusMessages& messages,
                               Dialogs& dialogs)
    : link_(link), onReply_(std::move(onReply)), messages_(messages), dialogs_(dialogs) {}

void PacketExchange::ExchangePacket(const uint8_t* request, Answered after) {
  if (released_) return;  // another program has the unit
  if (!UsbReady) {
    // Without USB nothing is sent, yet the callback is told the request was answered.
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
  // A copy: the caller's buffer is gone by the time a waiting request goes out.
  Request copy{.length = length, .after = std::move(after)};
  // min stops a length larger than the buffer from overrunning the copy.
  std::copy_n(request, std::min(length, copy.frame.size()), copy.frame.begin());

  if (worker_ == nullptr) {
    ExchangeHere(copy);
    return;
  }
  Enqueue(std::move(copy));
  StartNext();
}

void PacketExchange::ExchangeHere(const Request& request) {
  // A reply of its own: a reply handler may start the next exchange before this one is done.
  Reply reply{};
  bool answered = true;
  Guarded(dialogs_, [&] {
    answered = Transfer(request.frame.data(), request.length, reply);
    HandleReply(answered, reply);
  });
  // after runs outside Guarded, once the reply has been handled.
  if (request.after) request.after(answered);
}

void PacketExchange::Enqueue(Request request) {
  const uint8_t packet = request.frame[kFrameBytePacket];
  for (Request& w : waiting_) {
    // A read matching a waiting read in length and packet is dropped, since the waiting one will
    // bring that packet. A write replaces a matching waiting write that has no callback, so only
    // the newest payload goes out. Otherwise the request is queued behind the others.
    if (w.length != request.length || w.frame[kFrameBytePacket] != packet) continue;
    if (IsRead(request.length)) return;
    if (request.length == kWriteRequestSize && !w.after) {
      w = std::move(request);
      return;
    }
  }
  // The live reading drives the protection: nothing that merely waits goes before it.
  const auto at =
      IsLiveRead(request.frame, request.length)
          ? std::find_if(waiting_.begin(), waiting_.end(),
                         [](const Request& w) { return !IsLiveRead(w.frame, w.length); })
          : waiting_.end();
  // For example, a live read added to a queue holding only a config read goes to the front, giving
  // live read then config read.
  waiting_.insert(at, std::move(request));
}

void PacketExchange::StartNext() {
  // onWorker_ keeps at most one transfer in flight, and each completion calls StartNext again to
  // work through the queue in order.
  if (onWorker_ || released_ || worker_ == nullptr || waiting_.empty()) return;
  struct Job {
    Request request;
    Reply reply{};
    bool answered = false;
  };
  // Shared, so both steps see the same request, reply and result whichever thread runs them.
  auto job = std::make_shared<Job>(Job{.request = std::move(waiting_.front())});
  waiting_.pop_front();
  onWorker_ = true;
  worker_->Run(
      [this, job] {
        job->answered = Transfer(job->request.frame.data(), job->request.length, job->reply);
      },
      [this, job] {
        // Cleared before the reply is handled, so a request queued by the handler or the callback
        // can start at once; the StartNext below then returns early.
        onWorker_ = false;
        Guarded(dialogs_, [&] { HandleReply(job->answered, job->reply); });
        if (job->request.after) job->request.after(job->answered);
        if (onReplyHandled) onReplyHandled();
        StartNext();
      });
}

void PacketExchange::SetWorker(Worker* worker) {
  if (worker == nullptr && worker_ != nullptr) {
    // WaitIdle comes first, so the queue is worked here only after the worker has stopped.
    worker_->WaitIdle();
    worker_ = nullptr;
    while (!waiting_.empty()) {
      const Request request = std::move(waiting_.front());
      waiting_.pop_front();
      ExchangeHere(request);
    }
    return;
  }
  // A new worker takes the first waiting request at once.
  worker_ = worker;
  StartNext();
}

void PacketExchange::Release(std::function<void()> done) {
  released_ = true;
  // The after callbacks of queued requests never run.
  waiting_.clear();
  if (worker_ == nullptr) {
    link_.UsbRelease();
    if (done) done();
    return;
  }
  // The worker runs its steps in order: this one after the transfer it may be running.
  worker_->Run([this] { link_.UsbRelease(); }, std::move(done));
}

void PacketExchange::Reclaim(std::function<void(bool ok)> done) {
  auto ok = std::make_shared<bool>(false);
  auto finish = [this, ok, done = std::move(done)] {
    // released_ is cleared whether or not the reclaim succeeded.
    released_ = false;
    if (done) done(*ok);
  };
  if (worker_ == nullptr) {
    *ok = link_.UsbReclaim();
    finish();
    return;
  }
  worker_->Run([this, ok] { *ok = link_.UsbReclaim(); }, std::move(finish));
}

bool PacketExchange::Transfer(const uint8_t* request, size_t length, Reply& reply) {
  // A short reply must not leave an earlier reply's bytes for the parser to see.
  reply.fill(0);
  const usb::TransferResult result = link_.UsbTransact(std::span<const uint8_t>(request, length),
                                                       std::span(reply).first(kReplyCapacity));
  // Only a reply exactly the size of an acknowledgement or of a data reply counts. Any other
  // length, or a failed transfer, resets both pipes and reports the request unanswered.
  if (result.ok() && (result.bytes == kAcknowledgementReplySize || result.bytes == kDataReplySize))
    return true;
  link_.UsbResetPipe(usb::kPipeOut);
  link_.UsbResetPipe(usb::kPipeIn);
  return false;
}

void PacketExchange::HandleReply(bool answered, const Reply& reply) {
  if (!answered) {
    // A lost transfer becomes a status line and never reaches the handler.
    messages_.push_back(kUsbConnectionLost);
    return;
  }
  // A reply without kFrameStart, or not of the data kind, reaches no handler.
  if (reply[0] != kFrameStart || reply[kFrameByteKind] != kKindData) return;
  // The handler always gets kPayloadSize bytes from kPayloadOffset; in a short reply the missing
  // bytes are the zeros from Transfer.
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
  // No callbacks are passed, and the pause follows each request; with a worker the requests are
  // only queued between the pauses.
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
