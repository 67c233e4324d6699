#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "usblink/usb_backend.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

namespace glacien::usb {

// The USB port on libusb. Attach and detach reach the sink from an event thread of its own
// (hotplug where the platform has it, a one-second device scan where it has not).
class LibusbBackend final : public UsbBackend {
 public:
  LibusbBackend();
  ~LibusbBackend() override;

  UsbStatus Init(const DeviceMatch& match, UsbEventSink& sink) override;
  void Uninit() override;
  UsbStatus SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                         uint32_t alternateSetting) override;
  UsbStatus Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                     uint32_t& transferred, uint32_t timeoutMs) override;
  UsbStatus ResetPipe(DeviceHandle device, uint8_t pipe) override;
  std::string Diagnosis() const override;

  // Maps a libusb error code to the port's statuses.
  static UsbStatus MapError(int libusbError);

 private:
  struct Opened;
  struct Pending {
    libusb_device* device;
    bool arrived;
  };
  void NoteHotplug(libusb_device* device, bool arrived);
  void EventLoop();
  void ScanDevices();
  void Arrive(libusb_device* device);
  void Leave(libusb_device* device);
  std::shared_ptr<Opened> Find(DeviceHandle device);
  int SyncTransfer(libusb_device_handle* handle, uint8_t pipe, uint8_t type,
                   std::span<uint8_t> buffer, int& moved, uint32_t timeoutMs, uint8_t flags);

  libusb_context* ctx_ = nullptr;
  DeviceMatch match_{};
  UsbEventSink* sink_ = nullptr;
  bool hotplug_ = false;
  int hotplugHandle_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex mutex_;
  std::map<DeviceHandle, std::shared_ptr<Opened>> opened_;
  std::vector<Pending> pending_;  // filled by the hotplug callback, worked off by the loop
  DeviceHandle nextHandle_ = 1;
  std::string diagnosis_;
};

}  // namespace glacien::usb
