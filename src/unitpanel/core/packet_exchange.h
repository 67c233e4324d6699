#pragma once

#include <array>
#include <cstdint>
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
  void ExchangePacket(const uint8_t* request, Answered after = {});

  // The start-up reads of packets 1, 2, 3 and 6, 50 ms apart.
  void ReadInitialPackets(Clock& clock);
  // A read request for `packet` (also the shutdown notice).
  void SendReadRequest(uint8_t packet, Answered after = {});

  // From here on transfers run on `worker`; nullptr: here and now again, after the worker has
  // finished what it was given (the close sequence).
  void SetWorker(Worker* worker);
  // Requests handed to the worker and not yet answered.
  bool Busy() const { return outstanding_ > 0; }
  // After a reply was handled off the caller's stack (the window redraws).
  std::function<void()> onReplyHandled;

  bool UsbReady = false;

 private:
  using Reply = std::array<uint8_t, layout::kReplyBufferSize>;
  // The transfer, with the pipe resets after a failure; true when a reply of a valid size came.
  bool Transfer(const uint8_t* request, size_t length, Reply& reply);
  void HandleReply(bool answered, const Reply& reply);

  usb::UsbLink& link_;
  ReplyHandler onReply_;
  StatusMessages& messages_;
  Dialogs& dialogs_;
  Worker* worker_ = nullptr;
  int outstanding_ = 0;
};

}  // namespace glacien::unitpanel
