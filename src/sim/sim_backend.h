#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/clock.h"
#include "sim/sim_unit.h"
#include "usblink/usb_backend.h"

namespace glacien::sim {

// The simulated unit on the USB port: attach after a short delay, transfers answered by the
// SimUnit, time-outs that cost (virtual) time, detach and re-attach when it is unplugged and
// plugged. Transfers may come from a worker thread while the timer and the unit's window work on
// the GUI thread: one lock keeps the model whole, and is never held across a time-out.
class SimBackend final : public usb::UsbBackend {
 public:
  static constexpr Millis kAttachDelay{200};
  // The unit's bulk pipes are full speed: a write goes over the bus in packets of this size.
  static constexpr size_t kPacketSize = 64;
  // Full-speed bus timing. The bus runs in 1-ms frames, and a bulk endpoint gets what is left of
  // each frame after the periodic traffic: at most 19 packets of 64 bytes (19 x 64 bytes plus
  // each packet's token, handshake and gaps fill a 12-Mbit/s frame). A transfer is its data
  // packets and a short packet that ends it (a zero-length one when its size is a multiple of
  // 64), both ways: the request written and the reply read. Once a frame holds 19 packets, the
  // next waits for the next frame. This is the bus's limit alone: what a host controller adds
  // between a write and the following read differs from one to another and is left out, so the
  // model is the least time a real unit at full speed can take.
  static constexpr int kPacketsPerFrame = 19;
  static constexpr Millis kFrame{1};

  SimBackend(SimUnit& unit, Clock& clock, TimerService& timers);
  ~SimBackend() override;

  usb::UsbStatus Init(const usb::DeviceMatch& match, usb::UsbEventSink& sink) override;
  void Uninit() override;
  usb::UsbStatus SetInterface(usb::DeviceHandle device, uint32_t interfaceNumber,
                              uint32_t alternateSetting) override;
  usb::UsbStatus Transfer(usb::DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                          uint32_t& transferred, uint32_t timeoutMs) override;
  usb::UsbStatus ResetPipe(usb::DeviceHandle device, uint8_t pipe) override;

  // Brings the model up to now and follows a plug or unplug with attach or detach. Called by
  // its own timer and before each transfer; the simulated unit's window calls it after a change.
  void Sync();

  // Called, with the lock held and on whichever thread talks to the unit, after each look at the
  // unit: a transfer, its own timer or a change from outside. Whoever shows the unit redraws then
  // instead of asking it again and again.
  void SetActivityHandler(std::function<void()> handler) {
    const auto lock = Lock();
    onActivity_ = std::move(handler);
  }

  // Held while touching the unit from outside the backend (its window, a test).
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(mutex_); }

  // A program holds the unit: it took it and has not let it go.
  bool held() {
    const auto lock = Lock();
    return attached_ != usb::kNoDevice;
  }
  // Off by default, so that tests run at computing speed; the programs' simulated unit turns it
  // on. A unit slower than the bus (SimUnit::SetWritePacketTime) keeps its own pace on writes.
  void SetBusTiming(bool on) {
    const auto lock = Lock();
    busTiming_ = on;
  }
  static size_t PacketsOf(size_t bytes) { return bytes / kPacketSize + 1; }

  // Whether a transfer made now comes back without waiting: the unit brought up to now answers at
  // once, or it is off the bus and the transfer fails at once.
  bool AnswersAtOnce() {
    const auto lock = Lock();
    Sync();
    return attached_ == usb::kNoDevice || unit_.AnswersAtOnce();
  }
  int pipeResets() const { return pipeResets_; }
  const std::vector<uint8_t>& resetPipes() const { return resetPipeLog_; }

 private:
  void OnTimer();
  void Reschedule();
  void Attach();
  void Detach();
  // Waits for the bus to carry `packets` more packets (bus timing on); unlocks `lock` meanwhile.
  void CrossBus(size_t packets, std::unique_lock<std::recursive_mutex>& lock);

  std::recursive_mutex mutex_;
  SimUnit& unit_;
  Clock& clock_;
  std::unique_ptr<Timer> timer_;
  usb::UsbEventSink* sink_ = nullptr;
  usb::DeviceHandle nextHandle_ = 1;
  usb::DeviceHandle attached_ = usb::kNoDevice;
  usb::DeviceHandle offered_ = usb::kNoDevice;
  bool wasPlugged_ = false;
  int seenUnplugs_ = 0;
  std::optional<Millis> attachAt_;
  std::optional<Millis> scheduled_;  // the event the timer is set for
  bool timerFired_ = false;
  std::optional<SimOutcome> pending_;
  // The packets of a request taken before a write timed out; the unit frames a request only once
  // its last packet is in.
  std::vector<uint8_t> partialRequest_;
  bool busTiming_ = false;
  Millis frame_{-1};  // the frame the last packet went in
  int packetsInFrame_ = 0;
  int pipeResets_ = 0;
  std::vector<uint8_t> resetPipeLog_;
  std::function<void()> onActivity_;
};

}  // namespace glacien::sim
