#include <algorithm>
#include <span>

#include "fuzz_target.h"
#include "sim/gadget/request_framer.h"
#include "sim/sim_unit.h"

namespace glacien::fuzz {

// Each packet: one byte of length (up to a full packet), then that many bytes. The frames go to
// a unit in its normal firmware and to one in its boot firmware.
void RequestFramer(const uint8_t* data, size_t size) {
  sim::RequestFramer framer;
  sim::SimUnit normal;
  sim::SimUnit boot;
  boot.EnterBootMode();
  normal.Advance(Millis(10000));
  boot.Advance(Millis(10000));
  size_t fed = 0, framed = 0;
  auto take = [&](const std::vector<std::vector<uint8_t>>& frames) {
    for (const auto& frame : frames) {
      Check(!frame.empty(), "an empty frame");
      const size_t rule = sim::RequestFramer::FrameLength(frame);
      Check(rule == 0 || frame.size() <= rule, "a frame longer than its own length rule");
      framed += frame.size();
      for (sim::SimUnit* unit : {&normal, &boot}) {
        const sim::SimOutcome out = unit->Exchange(frame);
        if (out.kind == sim::SimOutcome::Kind::kReply)
          Check(!out.reply.empty() && out.reply.size() <= 74, "a reply no firmware sends");
      }
    }
  };
  for (size_t at = 0; at < size;) {
    const size_t wanted = data[at++] % (sim::RequestFramer::kPacketSize + 1);
    const size_t length = std::min(wanted, size - at);
    take(framer.Feed(std::span(data + at, length)));
    fed += length;
    at += length;
    Check(framed <= fed, "frames hold more bytes than arrived");
  }
  take(framer.Feed({}));  // the transfer ends
  Check(framed == fed, "bytes lost between the packets and the frames");
}

}  // namespace glacien::fuzz
