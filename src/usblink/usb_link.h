#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "common/clock.h"
#include "common/dialogs.h"
#include "usblink/usb_backend.h"

namespace glacien::usb {

inline constexpr uint16_t kUnitVendorId = 0x11DC;
inline constexpr uint16_t kUnitProductId = 0x0067;
inline constexpr uint8_t kPipeOut = 0x02;
inline constexpr uint8_t kPipeIn = 0x81;
inline constexpr uint32_t kTransferTimeoutMs = 3000;
inline constexpr Millis kAttachWait{3000};
// The slices in which an abandonable transfer waits for the unit.
inline constexpr uint32_t kSliceMs = 250;

// What a transfer came to: the port's status (see usb_backend.h) and the bytes it moved, which
// may be fewer than asked even on success. A transaction (a write, then a read) ends at the write
// when the request did not go out, and then nothing was read.
struct TransferResult {
  enum class Step : uint8_t { kWrite, kRead };

  UsbStatus status = kStatusSuccess;
  uint32_t bytes = 0;
  Step step = Step::kWrite;

  bool ok() const { return status == kStatusSuccess; }
  bool operator==(const TransferResult&) const = default;
};

// Installs what the platform needs before the unit can be opened (a driver, a device rule).
class DriverInstaller {
 public:
  virtual ~DriverInstaller() = default;
  virtual bool IsInstalled() = 0;
  // Offers the installation to the user where that is possible; never prompts where nobody can
  // answer.
  virtual void OfferInstall() = 0;
};

struct UsbLinkState {
  uint32_t interfaceNumber = 0;
  uint32_t alternateSetting = 0;
  std::atomic<DeviceHandle> deviceHandle{kNoDevice};
  std::atomic<UsbStatus> setInterfaceStatus{kStatusSuccess};
};

// The one piece of the programs that talks to the unit over USB.
class UsbLink final : public UsbEventSink {
 public:
  enum class Flavor { kControlCentre, kUpdater };

  UsbLink(UsbBackend& backend, Clock& clock, Dialogs& dialogs, Flavor flavor,
          DriverInstaller* installer = nullptr);
  ~UsbLink() override;
  UsbLink(const UsbLink&) = delete;
  UsbLink& operator=(const UsbLink&) = delete;

  // 1 when nothing needed installing, 0 when an installation was offered.
  int UsbInstallDriver();
  // True when a unit attached and its interface was selected within 3 s. With `keepListening`,
  // a unit that is not there yet is taken when it comes (false is still returned).
  bool UsbConnect(bool keepListening = false);
  // Writes the request on pipe 0x02, then reads up to `reply.size()` bytes from pipe 0x81.
  TransferResult UsbTransact(std::span<const uint8_t> request, std::span<uint8_t> reply);
  // As UsbTransact, but the write and the read each wait in slices of kSliceMs and end (as a
  // time-out) as soon as `abandon` says so, so that a unit that stopped taking requests or
  // answering them cannot hold up a Cancel.
  TransferResult UsbTransactAbandonable(std::span<const uint8_t> request, std::span<uint8_t> reply,
                                        const std::function<bool()>& abandon);
  // Write only (the firmware updater's reset and end commands), in slices like the above.
  TransferResult UsbSend(std::span<const uint8_t> block, const std::function<bool()>& abandon = {});
  UsbStatus UsbResetPipe(uint8_t pipe);
  // Nothing to do: the port stays open for the life of the process.
  void UsbClose() {}
  // Lets the unit go, so that another program (the firmware updater) can take it; nothing
  // reaches it from here until UsbReclaim. Not while a transfer runs.
  void UsbRelease();
  // Watches for the unit again and takes it when it is there, without waiting for it. False when
  // the USB system could not be opened.
  bool UsbReclaim();

  bool OnDeviceAttach(DeviceHandle device, const DeviceInfo& info);
  void OnDeviceDetach(DeviceHandle device);
  bool deviceAttached() const { return deviceAttached_.load(); }
  // Counts the units taken, so that a restart is seen even when it was over between two looks.
  int attachCount() const { return attachCount_.load(); }

  // Why UsbConnect failed, in words for the user; empty when it did not fail.
  const std::string& ConnectProblem() const { return connectProblem_; }

  // UsbEventSink
  bool OnAttach(DeviceHandle device, const DeviceInfo& info) override {
    return OnDeviceAttach(device, info);
  }
  void OnDetach(DeviceHandle device) override { OnDeviceDetach(device); }

 private:
  // One transfer of kTransferTimeoutMs in all, made of slices: each slice goes on where the one
  // before stopped, so a write that the unit took in part is neither repeated nor cut.
  UsbStatus SlicedTransfer(uint8_t pipe, std::span<uint8_t> buffer, uint32_t& moved,
                           const std::function<bool()>& abandon);

  UsbBackend& backend_;
  Clock& clock_;
  Dialogs& dialogs_;
  Flavor flavor_;
  DriverInstaller* installer_;
  UsbLinkState state_;
  std::atomic<bool> attachSignalled_{false};
  std::atomic<bool> deviceAttached_{false};
  std::atomic<int> attachCount_{0};
  bool initialised_ = false;
  std::string connectProblem_;
};

}  // namespace glacien::usb
