#pragma once

#include <mutex>
#include <ostream>

#include "common/clock.h"
#include "usblink/usb_backend.h"

namespace glacien::usb {

// Writes one line per transfer, pipe reset, attach and detach, then passes the call on. Sits
// between the link and any port, so a support engineer gets the same trace from the real unit
// and from the simulated one.
class TracingBackend final : public UsbBackend, private UsbEventSink {
 public:
  TracingBackend(UsbBackend& inner, Clock& clock, std::ostream& out);

  UsbStatus Init(const DeviceMatch& match, UsbEventSink& sink) override;
  void Uninit() override;
  UsbStatus SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                         uint32_t alternateSetting) override;
  UsbStatus Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                     uint32_t& transferred, uint32_t timeoutMs) override;
  UsbStatus ResetPipe(DeviceHandle device, uint8_t pipe) override;
  std::string Diagnosis() const override { return inner_.Diagnosis(); }

 private:
  bool OnAttach(DeviceHandle device, const DeviceInfo& info) override;
  void OnDetach(DeviceHandle device) override;
  void Line(const std::string& text);

  UsbBackend& inner_;
  Clock& clock_;
  std::ostream& out_;
  std::mutex mutex_;
  UsbEventSink* sink_ = nullptr;
};

}  // namespace glacien::usb
