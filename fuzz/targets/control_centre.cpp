/*
 * Fuzz target that runs the whole control centre in manual time against a USB backend whose every
 * transfer outcome is drawn from the input. ControlCentre wires FuzzPort, a UsbLink, an in-memory
 * settings store, recording dialogs and QuietPorts into the centre. It then advances the clock a
 * second per step until the input runs out or six hours of clock time pass, adds a minute and
 * calls FormClose. FuzzPort and the loop share one Bytes reader, so the data decides replies,
 * time-outs and unplugs as the centre polls. The one property checked is that power-off comes only
 * after the shutdown count-down was seen running for about its full length.
 */
#include <algorithm>
#include <memory>
#include <optional>

#include "common/manual_clock.h"
#include "fuzz_target.h"
#include "quiet_ports.h"
#include "support/recording_dialogs.h"
#include "unitpanel/core/control_centre.h"
#include "unitpanel/core/memory_settings_store.h"
#include "usblink/usb_link.h"

namespace glacien::fuzz {

namespace {

using namespace usb;

// Reads the fuzz input a byte at a time; zeros once it is used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  // Past the end every call returns 0, so the reads inside one reply still succeed when the input
  // ends midway; callers test empty() to switch to the quiet answers.
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A unit whose every reply and failure comes from the input: well-formed frames with arbitrary
// payloads, frames of the wrong packet, arbitrary bytes, time-outs, stalls, failures, unplugs.
// Once the input is used up it answers like a quiet unit in its normal state.
class FuzzPort final : public UsbBackend {
 public:
  FuzzPort(Bytes& bytes, ManualClock& clock) : bytes_(bytes), clock_(clock) {}

  // The replug timer is created before the first attach, so Detach, reachable only through a
  // transfer to an attached device, always has a timer to arm.
  UsbStatus Init(const DeviceMatch&, UsbEventSink& sink) override {
    sink_ = &sink;
    replug_ = clock_.CreateTimer([this] { Attach(); });
    Attach();
    return kStatusSuccess;
  }
  void Uninit() override { sink_ = nullptr; }
  UsbStatus SetInterface(DeviceHandle, uint32_t, uint32_t) override { return kStatusSuccess; }
  UsbStatus ResetPipe(DeviceHandle, uint8_t) override { return kStatusSuccess; }

  UsbStatus Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                     uint32_t& transferred, uint32_t timeoutMs) override {
    transferred = 0;
    // Refuses kNoDevice or a handle from before the last unplug, so the link must use the handle
    // it received from the latest OnAttach.
    if (device == kNoDevice || device != attached_) return kStatusDeviceNotFound;
    const bool read = pipe >= 0x80;
    // An OUT transfer's second byte is kept as the packet number, so a later well-formed reply,
    // from cases 0 to 2 or from Quiet, echoes the request it follows.
    if (!read && buffer.size() >= 2) lastPacket_ = buffer[1];
    if (bytes_.empty()) return Quiet(read, buffer, transferred);
    // Each transfer uses one byte to pick an outcome: 0 to 2 answer well, 3 frames a packet number
    // taken from the input, 4 gives a length and raw bytes, 5 waits out the whole time-out on the
    // clock, 6 and 7 fail, 8 unplugs for 100 ms to 25.6 s, and 9 returns 0 to 2 bytes with success
    // or time-out.
    switch (bytes_.Next() % 10) {
      case 0:
      case 1:
      case 2:
        if (read) return Frame(lastPacket_, buffer, transferred);
        transferred = static_cast<uint32_t>(buffer.size());
        return kStatusSuccess;
      case 3:
        return Frame(bytes_.Next(), buffer, transferred);
      case 4: {
        transferred = std::min<uint32_t>(bytes_.Next(), static_cast<uint32_t>(buffer.size()));
        if (read)
          for (uint32_t i = 0; i < transferred; ++i) buffer[i] = bytes_.Next();
        return kStatusSuccess;
      }
      case 5:
        clock_.Sleep(Millis(timeoutMs));
        return kStatusTimeout;
      case 6:
        return kStatusStalled;
      case 7:
        return kStatusFailed;
      case 8:
        Detach(Millis(100 * (1 + bytes_.Next())));
        return kStatusDeviceNotFound;
      default:
        transferred = bytes_.Next() % 3;
        return bytes_.Next() % 2 == 0 ? kStatusSuccess : kStatusTimeout;
    }
  }

 private:
  void Attach() {
    // Ignores a repeat attach while a device is held, and any attach after Uninit. Each try takes
    // a fresh handle, even one the sink then refuses, which leaves attached_ empty.
    if (sink_ == nullptr || attached_ != kNoDevice) return;
    const DeviceHandle device = next_++;
    if (sink_->OnAttach(device, {0x11DC, 0x0067, 0})) attached_ = device;
  }
  void Detach(Millis away) {
    const DeviceHandle device = attached_;
    attached_ = kNoDevice;
    if (sink_ != nullptr) sink_->OnDetach(device);
    // If the timer fires again while a device is attached, Attach's guard makes the call do
    // nothing.
    replug_->SetInterval(away);
    replug_->SetEnabled(true);
  }
  UsbStatus Frame(uint8_t packet, std::span<uint8_t> buffer, uint32_t& transferred) {
    // One reply in four is cut to 3 bytes, with the end marker at index 2; the rest are full
    // 28-byte frames. Both are cut to the buffer's size, and the 24 payload bytes are drawn from
    // the input even for a short reply.
    const bool shortReply = bytes_.Next() % 4 == 0;
    uint8_t frame[28] = {0x01, packet, 0x02};
    for (int i = 3; i < 27; ++i) frame[i] = bytes_.Next();
    frame[27] = 0x04;
    if (shortReply) frame[2] = 0x04;
    transferred = std::min<uint32_t>(shortReply ? 3 : 28, static_cast<uint32_t>(buffer.size()));
    std::copy(frame, frame + transferred, buffer.begin());
    return kStatusSuccess;
  }
  UsbStatus Quiet(bool read, std::span<uint8_t> buffer, uint32_t& transferred) {
    if (!read) {
      transferred = static_cast<uint32_t>(buffer.size());
      return kStatusSuccess;
    }
    uint8_t frame[28] = {0x01, lastPacket_, 0x02};
    frame[5] = 1;  // normal
    frame[27] = 0x04;
    transferred = std::min<uint32_t>(28, static_cast<uint32_t>(buffer.size()));
    std::copy(frame, frame + transferred, buffer.begin());
    return kStatusSuccess;
  }

  Bytes& bytes_;
  ManualClock& clock_;
  UsbEventSink* sink_ = nullptr;
  std::unique_ptr<Timer> replug_;
  DeviceHandle next_ = 1;
  DeviceHandle attached_ = kNoDevice;
  uint8_t lastPacket_ = 1;
};

constexpr Millis kMaxRun{6 * 3600 * 1000};
constexpr Millis kStep{1000};

}  // namespace

void ControlCentre(const uint8_t* data, size_t size) {
  Bytes bytes(data, size);
  ManualClock clock;
  testing::RecordingDialogs dialogs;
  unitpanel::MemorySettingsStore store;
  QuietPorts quiet;
  FuzzPort port(bytes, clock);
  UsbLink link(port, clock, dialogs, UsbLink::Flavor::kControlCentre);
  unitpanel::ControlCentre centre(
      {clock, clock, clock, dialogs, store, quiet, quiet, quiet, quiet, link});
  // The count-down as an observer sees it, a second at a time.
  std::optional<Millis> countDownSeen;
  // The loop samples the count-down once per kStep, so its start may be seen up to a step late and
  // the power-off may fall inside the next AdvanceBy; subtracting two steps from kCountDown allows
  // for both.
  quiet.onPowerOff = [&] {
    Check(countDownSeen &&
              clock.Now() - *countDownSeen >= unitpanel::AlarmHandler::kCountDown - 2 * kStep,
          "a power-off without a full count-down before it");
  };
  if (!centre.Create()) return;
  // Stops when the input is used up, after which the port gives only quiet answers, or after
  // kMaxRun of clock time, which is 21,600 steps.
  for (Millis ran{0}; ran < kMaxRun && !bytes.empty(); ran += kStep) {
    clock.AdvanceBy(kStep);
    const bool counting = centre.ShutdownCountingDown();
    // Any step without a count-down clears the start, so a count-down that stops and begins again
    // is timed from its latest start.
    if (!counting) countDownSeen.reset();
    if (counting && !countDownSeen) countDownSeen = clock.Now();
  }
  // One more minute of clock time lets pending timers run before FormClose shuts the centre down.
  clock.AdvanceBy(Millis(60000));
  centre.FormClose();
}

}  // namespace glacien::fuzz
