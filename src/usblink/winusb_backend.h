#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usblink/usb_backend.h"

namespace glacien::usb {

// The device interface the unit's WinUSB function registers, from the driver package's INF or
// from the unit's Microsoft OS descriptors: {6A1C0E3D-6F0B-4C55-9A52-3E8C1B5D7A10}.
inline constexpr const wchar_t* kUnitInterfaceGuid = L"{6A1C0E3D-6F0B-4C55-9A52-3E8C1B5D7A10}";

// Whether a device interface path (\\?\usb#vid_11dc&pid_0067#...) names this vendor and product.
bool DevicePathMatches(const std::wstring& path, uint16_t vendorId, uint16_t productId);

// The USB port on WinUSB. A thread of its own lists the unit's device interfaces once a second
// through SetupAPI and reports arrivals and removals to the sink.
class WinUsbBackend final : public UsbBackend {
 public:
  WinUsbBackend();
  ~WinUsbBackend() override;

  UsbStatus Init(const DeviceMatch& match, UsbEventSink& sink) override;
  void Uninit() override;
  UsbStatus SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                         uint32_t alternateSetting) override;
  UsbStatus Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                     uint32_t& transferred, uint32_t timeoutMs) override;
  UsbStatus ResetPipe(DeviceHandle device, uint8_t pipe) override;
  std::string Diagnosis() const override;

  // Maps a Windows error of a WinUSB call to the port's statuses.
  static UsbStatus MapError(unsigned long error);

 private:
  struct Opened;
  void EventLoop();
  void Scan();
  void Arrive(const std::wstring& path);
  void Leave(const std::wstring& path);
  std::shared_ptr<Opened> Find(DeviceHandle device);

  DeviceMatch match_{};
  UsbEventSink* sink_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::map<DeviceHandle, std::shared_ptr<Opened>> opened_;
  DeviceHandle nextHandle_ = 1;
  std::string diagnosis_;
};

}  // namespace glacien::usb
