#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

#include "common/clock.h"
#include "common/dialogs.h"
#include "common/worker.h"
#include "unitpanel/core/packet_layout.h"
#include "unitpanel/core/unit_records.h"
#include "usblink/usb_link.h"

namespace glacien::unitpanel {

// One request out, one reply back: the packet number and payload of a reply that carries one go
// to `onReply`. The only code of the control centre that talks to the link after start-up.
class PacketExchange {
 public:
  using ReplyHandler = std::function<void(uint8_t packet, std::span<const uint8_t> payload)>;

  PacketExchange(usb::UsbLink& link, ReplyHandler onReply, StatusMessages& messages,
                 Dialogs& dialogs);

  // Whether a reply came: false when the link is not answering.
  using Answered = std::function<void(bool answered)>;

  // `request` holds at least 28 bytes. With a worker the transfer runs there and the reply is
  // handled later on this thread; `after` follows the reply's handling either way.
  //
  // With a worker, one transfer runs at a time and the others wait. A unit that is slow to answer
  // (a display that lets every write wait out its time-out) must neither hold the live reading
  // back nor let the wait grow, so: a live-status read goes ahead of every other waiting request;
  // a read that is already waiting is not queued again (its reply serves both, and only the
  // waiting one's `after` runs); a write takes the place of a waiting write of the same packet,
  // whose bytes it makes stale.
  void ExchangePacket(const uint8_t* request, Answered after = {});

  // The start-up reads of packets 1, 2, 3 and 6, 50 ms apart.
  void ReadInitialPackets(Clock& clock);
  // A read request for `packet` (also the shutdown notice).
  void SendReadRequest(uint8_t packet, Answered after = {});

  // From here on transfers run on `worker`; nullptr: here and now again, after the worker has
  // finished its transfer and the waiting requests have gone out (the close sequence).
  void SetWorker(Worker* worker);
  // Lets the unit go for another program once the transfer under way is over: what waits is
  // dropped, and nothing goes out until Reclaim. `done` follows on this thread.
  void Release(std::function<void()> done);
  // Takes the unit again (when it is there); `done(ok)` follows on this thread, ok false when the
  // USB system could not be opened.
  void Reclaim(std::function<void(bool ok)> done);
  bool released() const { return released_; }

  // After a reply was handled off the caller's stack (the window redraws).
  std::function<void()> onReplyHandled;

  bool UsbReady = false;

 private:
  using Reply = std::array<uint8_t, layout::kReplyBufferSize>;
  struct Request {
    std::array<uint8_t, layout::kRequestBufferSize> frame{};
    size_t length = 0;
    Answered after;
  };
  // The transfer, with the pipe resets after a failure; true when a reply of a valid size came.
  bool Transfer(const uint8_t* request, size_t length, Reply& reply);
  void HandleReply(bool answered, const Reply& reply);
  // The whole exchange on this thread.
  void ExchangeHere(const Request& request);
  void Enqueue(Request request);
  // Hands the first waiting request to the worker unless one is there already.
  void StartNext();

  usb::UsbLink& link_;
  ReplyHandler onReply_;
  StatusMessages& messages_;
  Dialogs& dialogs_;
  Worker* worker_ = nullptr;
  bool onWorker_ = false;
  bool released_ = false;
  std::deque<Request> waiting_;
};

}  // namespace glacien::unitpanel
