#pragma once

#include <array>
#include <cstdint>

#include "common/clock.h"
#include "common/dialogs.h"
#include "unitpanel/core/packet_catalogue.h"
#include "unitpanel/core/unit_records.h"
#include "usblink/usb_link.h"

namespace glacien::unitpanel {

// One request out, one reply back, the reply handed to its parser. The only code of the control
// centre that talks to the link after start-up.
class PacketExchange {
 public:
  PacketExchange(usb::UsbLink& link, PacketCatalogue& catalogue, StatusMessages& messages,
                 Dialogs& dialogs);

  // `request` holds at least 28 bytes. False when no reply came (the link is not answering).
  bool ExchangePacket(const uint8_t* request);

  // The start-up reads of packets 1, 2, 3 and 6, 50 ms apart.
  void ReadInitialPackets(Clock& clock);
  // A read request for `packet` (also the shutdown notice).
  bool SendReadRequest(uint8_t packet);

  bool UsbReady = false;

 private:
  usb::UsbLink& link_;
  PacketCatalogue& catalogue_;
  StatusMessages& messages_;
  Dialogs& dialogs_;
  std::array<uint8_t, layout::kReplyBufferSize> reply_{};
};

}  // namespace glacien::unitpanel
