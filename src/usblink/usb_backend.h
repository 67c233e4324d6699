#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace glacien::usb {

// Statuses of the USB port. Callers compare results with exact whole numbers, so these values
// are part of the link's contract.
using UsbStatus = uint32_t;
inline constexpr UsbStatus kStatusSuccess = 0;
inline constexpr UsbStatus kStatusTimeout = 0x20000015;         // "TimeOut expired"
inline constexpr UsbStatus kStatusDeviceNotFound = 0x2000000F;  // no unit held
inline constexpr UsbStatus kStatusInvalidHandle = 0xFFFFFFFF;   // the port was never opened
inline constexpr UsbStatus kStatusStalled = 0x20000006;         // the unit refused the transfer
inline constexpr UsbStatus kStatusFailed = 0x20000001;          // any other transfer failure
inline constexpr UsbStatus kStatusAccessDenied = 0x20000022;    // no permission to open the unit

std::string StatusText(UsbStatus status);

using DeviceHandle = uint64_t;  // 0: no device
inline constexpr DeviceHandle kNoDevice = 0;

struct DeviceMatch {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
};

struct DeviceInfo {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  // Interface number of the active alternate setting of the device's first active interface.
  uint32_t activeInterfaceNumber = 0;
};

// Receives the port's attach and detach notifications. They may come on the port's own thread.
class UsbEventSink {
 public:
  virtual ~UsbEventSink() = default;
  // True when this program takes the device.
  virtual bool OnAttach(DeviceHandle device, const DeviceInfo& info) = 0;
  virtual void OnDetach(DeviceHandle device) = 0;
};

// The USB kit as the link needs it: device matching with attach/detach notifications, interface
// selection, transfers with a time-out and pipe resets.
class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  // Starts watching for devices that match; afterwards OnAttach is called for every matching
  // device present or arriving, and the device is kept only when it returns true.
  virtual UsbStatus Init(const DeviceMatch& match, UsbEventSink& sink) = 0;
  // Ends the notifications and releases every device.
  virtual void Uninit() = 0;
  virtual UsbStatus SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                                 uint32_t alternateSetting) = 0;
  // Pipe 0x80 and up reads into `buffer`, below writes from it.
  virtual UsbStatus Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                             uint32_t& transferred, uint32_t timeoutMs) = 0;
  virtual UsbStatus ResetPipe(DeviceHandle device, uint8_t pipe) = 0;
  // Why a matching unit could not be taken (missing permission, busy), or empty. Shown to the
  // user when no unit attached.
  virtual std::string Diagnosis() const { return {}; }
};

}  // namespace glacien::usb
