/*
 * UsbLink talks to the unit through a UsbBackend and acts as that backend's event sink. UsbConnect
 * resets the shared state, starts the backend and polls the clock until an attach is signalled or
 * kAttachWait runs out. OnDeviceAttach, which may run on the backend's thread, claims at most one
 * device through a compare-exchange on state_.deviceHandle and selects its interface. Its outcome
 * is left in attachSignalled_ and setInterfaceStatus for the waiting UsbConnect. Transfers read
 * the held handle from state_; the abandonable ones go through SlicedTransfer, and UsbRelease and
 * UsbReclaim stop and restart the backend.
 */
#include "usblink/usb_link.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace glacien::usb {

namespace {

// With kAttachWait of 3000 ms, UsbConnect checks for an attach about 300 times before giving up.
constexpr Millis kAttachPollStep{10};

// The port takes a mutable buffer for both directions; a write never changes it.
std::span<uint8_t> Outgoing(std::span<const uint8_t> bytes) {
  return {const_cast<uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

// Known statuses get words; any other value is shown in hex, e.g. 0x12345678 gives "status
// 0x12345678".
std::string StatusText(UsbStatus status) {
  switch (status) {
    case kStatusSuccess:
      return "success";
    case kStatusTimeout:
      return "time-out";
    case kStatusDeviceNotFound:
      return "device not found";
    case kStatusInvalidHandle:
      return "invalid handle";
    case kStatusStalled:
      return "stalled";
    case kStatusAccessDenied:
      return "access denied";
    case kStatusFailed:
      return "failed";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "status 0x%08X", status);
      return text;
    }
  }
}

UsbLink::UsbLink(UsbBackend& backend, Clock& clock, Dialogs& dialogs, Flavor flavor,
                 DriverInstaller* installer)
    : backend_(backend), clock_(clock), dialogs_(dialogs), flavor_(flavor), installer_(installer) {}

UsbLink::~UsbLink() {
  // The port's thread must not call into a destroyed link.
  if (initialised_) backend_.Uninit();
}

int UsbLink::UsbInstallDriver() {
  // Returns 1 when there is no installer or nothing is missing; 0 only after an installation was
  // offered.
  if (installer_ == nullptr || installer_->IsInstalled()) return 1;
  installer_->OfferInstall();
  return 0;
}

bool UsbLink::UsbConnect(bool keepListening) {
  // Everything a previous attempt left behind is cleared before Init, because the backend may call
  // OnAttach as soon as Init starts watching.
  state_.interfaceNumber = 0;
  state_.alternateSetting = 0;
  state_.deviceHandle = kNoDevice;
  state_.setInterfaceStatus = kStatusSuccess;
  attachSignalled_ = false;
  connectProblem_.clear();

  const UsbStatus initStatus = backend_.Init({kUnitVendorId, kUnitProductId}, *this);
  if (initStatus != kStatusSuccess) {
    if (flavor_ == Flavor::kControlCentre) dialogs_.ShowMessage("USB Error");
    connectProblem_ = "The USB system could not be opened (" + StatusText(initStatus) + ").";
    // Uninit also follows a failed Init, so nothing the backend started stays running;
    // initialised_ stays false.
    backend_.Uninit();
    return false;
  }
  initialised_ = true;

  const Millis start = clock_.Now();
  while (!attachSignalled_ && clock_.Now() - start < kAttachWait) {
    clock_.ProcessPendingEvents();
    // Checking again right after the pending events avoids one needless sleep when they delivered
    // the attach.
    if (attachSignalled_) break;
    clock_.Sleep(kAttachPollStep);
  }
  // attachSignalled_ is also set when SetInterface failed, so the wait ends early and the status
  // decides the result.
  if (attachSignalled_ && state_.setInterfaceStatus == kStatusSuccess) return true;

  if (attachSignalled_) {
    connectProblem_ = "The unit was found but its interface could not be selected (" +
                      StatusText(state_.setInterfaceStatus) + ").";
  } else {
    // The backend's reason (permission, driver) is preferred; the generic text only stands in when
    // it has none.
    connectProblem_ = backend_.Diagnosis();
    if (connectProblem_.empty()) connectProblem_ = "No Glacien unit was found on USB.";
  }
  // The backend stays initialised, so a unit that arrives later is still taken through
  // OnDeviceAttach.
  if (keepListening) return false;
  // No notification arrives after this: a unit plugged in later needs a new start.
  initialised_ = false;
  backend_.Uninit();
  return false;
}

void UsbLink::UsbRelease() {
  // Clearing the handle afterwards makes later transfers address no device until a new attach.
  if (initialised_) backend_.Uninit();
  initialised_ = false;
  deviceAttached_ = false;
  state_.deviceHandle = kNoDevice;
}

bool UsbLink::UsbReclaim() {
  UsbRelease();
  // Unlike UsbConnect, this keeps interfaceNumber and alternateSetting and returns without waiting
  // for the unit.
  state_.setInterfaceStatus = kStatusSuccess;
  attachSignalled_ = false;
  if (backend_.Init({kUnitVendorId, kUnitProductId}, *this) != kStatusSuccess) {
    backend_.Uninit();
    return false;
  }
  initialised_ = true;
  return true;
}

bool UsbLink::OnDeviceAttach(DeviceHandle device, const DeviceInfo& info) {
  // The device is taken only when its active interface matches and no device is held. The
  // compare-exchange makes a second unit, arriving while one is held, be refused. A failed
  // SetInterface gives the handle back and refuses the device, yet still signals UsbConnect so it
  // can report the status.
  if (info.activeInterfaceNumber != state_.interfaceNumber) return false;
  DeviceHandle expected = kNoDevice;
  if (!state_.deviceHandle.compare_exchange_strong(expected, device)) return false;
  const UsbStatus status =
      backend_.SetInterface(device, state_.interfaceNumber, state_.alternateSetting);
  state_.setInterfaceStatus = status;
  if (status != kStatusSuccess) {
    state_.deviceHandle = kNoDevice;
    attachSignalled_ = true;
    return false;
  }
  deviceAttached_ = true;
  // Counted only after the interface was selected, so a detach followed by an attach between two
  // looks still changes the count.
  ++attachCount_;
  attachSignalled_ = true;
  return true;
}

void UsbLink::OnDeviceDetach(DeviceHandle /*device*/) {
  // The handle passed in is ignored; whatever device is held is dropped.
  deviceAttached_ = false;
  state_.deviceHandle = kNoDevice;
}

TransferResult UsbLink::UsbTransact(std::span<const uint8_t> request, std::span<uint8_t> reply) {
  using Step = TransferResult::Step;
  // The handle is read once so that the write and the read address the same device.
  const DeviceHandle device = state_.deviceHandle;
  uint32_t written = 0;
  const UsbStatus writeStatus =
      backend_.Transfer(device, kPipeOut, Outgoing(request), written, kTransferTimeoutMs);
  // When the write fails, the read is not attempted and the result carries the bytes written.
  if (writeStatus != kStatusSuccess) return {writeStatus, written, Step::kWrite};
  uint32_t read = 0;
  const UsbStatus status = backend_.Transfer(device, kPipeIn, reply, read, kTransferTimeoutMs);
  return {status, read, Step::kRead};
}

UsbStatus UsbLink::SlicedTransfer(uint8_t pipe, std::span<uint8_t> buffer, uint32_t& moved,
                                  const std::function<bool()>& abandon) {
  const DeviceHandle device = state_.deviceHandle;
  moved = 0;
  // With 3000 ms and 250 ms slices there are at most 12 slices. waited grows by kSliceMs per slice
  // whatever the slice really took.
  for (uint32_t waited = 0; waited < kTransferTimeoutMs; waited += kSliceMs) {
    uint32_t n = 0;
    // subspan(moved) resumes where the previous slice stopped, so bytes taken by the unit are not
    // sent again.
    const UsbStatus status = backend_.Transfer(device, pipe, buffer.subspan(moved), n,
                                               std::min(kSliceMs, kTransferTimeoutMs - waited));
    // Clamped so moved never exceeds the buffer size, whatever count the backend reports.
    moved += std::min<uint32_t>(n, static_cast<uint32_t>(buffer.size()) - moved);
    // Success or any error ends the transfer at once; only a time-out goes on to the next slice.
    if (status != kStatusTimeout) return status;
    // An empty buffer is excluded, since moved == size would hold for it without any transfer.
    if (!buffer.empty() && moved == buffer.size()) return kStatusSuccess;  // nothing left to move
    // abandon is asked only after a timed-out slice, so a cancel is seen within about one slice.
    if (abandon && abandon()) break;
  }
  // Both running out of slices and being abandoned end here as a time-out, with moved holding the
  // partial count.
  return kStatusTimeout;
}

TransferResult UsbLink::UsbTransactAbandonable(std::span<const uint8_t> request,
                                               std::span<uint8_t> reply,
                                               const std::function<bool()>& abandon) {
  using Step = TransferResult::Step;
  uint32_t written = 0;
  // The write and the read each get the full kTransferTimeoutMs, so a transaction can wait up to 6
  // s.
  const UsbStatus writeStatus = SlicedTransfer(kPipeOut, Outgoing(request), written, abandon);
  if (writeStatus != kStatusSuccess) return {writeStatus, written, Step::kWrite};
  uint32_t got = 0;
  const UsbStatus status = SlicedTransfer(kPipeIn, reply, got, abandon);
  return {status, got, Step::kRead};
}

TransferResult UsbLink::UsbSend(std::span<const uint8_t> block,
                                const std::function<bool()>& abandon) {
  uint32_t written = 0;
  const UsbStatus status = SlicedTransfer(kPipeOut, Outgoing(block), written, abandon);
  return {status, written, TransferResult::Step::kWrite};
}

UsbStatus UsbLink::UsbResetPipe(uint8_t pipe) {
  return backend_.ResetPipe(state_.deviceHandle, pipe);
}

}  // namespace glacien::usb
