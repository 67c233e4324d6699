/*
 * TracingBackend forwards every call to an inner UsbBackend and then writes one time-stamped line
 * with the arguments and the result. It passes itself to the inner Init as the sink. Attach and
 * detach therefore go through its own OnAttach and OnDetach, which forward to the real sink and
 * log whether the device was taken. Lines can come from the caller's thread and from the inner
 * backend's event thread, so Line serialises the writes to the stream.
 */
#include "usblink/usb_trace.h"

#include <cstdio>
#include <ctime>

#include "common/bytes.h"
#include "common/local_time.h"

namespace glacien::usb {

namespace {

std::string Hex8(unsigned value) {
  // "0x" plus two hex digits and the terminator fit in 8 chars; the mask keeps the value to one
  // byte.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

}  // namespace

TracingBackend::TracingBackend(UsbBackend& inner, Clock& clock, std::ostream& out)
    : inner_(inner), clock_(clock), out_(out) {}

void TracingBackend::Line(const std::string& text) {
  // Example: 45,678,123 ms since the epoch gives 45678 whole seconds for the local time and 123
  // for the milliseconds.
  const auto wall = clock_.WallNow();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  const std::tm local = LocalTime(seconds);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(ms.count() % 1000));
  // Only the write and flush hold the lock; the stamp is formatted outside it.
  std::lock_guard lock(mutex_);
  out_ << stamp << ' ' << text << '\n';
  out_.flush();
}

UsbStatus TracingBackend::Init(const DeviceMatch& match, UsbEventSink& sink) {
  // sink_ is set before the inner Init because the inner backend may report an attach as soon as
  // Init starts watching.
  sink_ = &sink;
  const UsbStatus status = inner_.Init(match, *this);
  char text[64];
  std::snprintf(text, sizeof text, "init %04X:%04X ", match.vendorId, match.productId);
  Line(text + StatusText(status));
  return status;
}

void TracingBackend::Uninit() {
  inner_.Uninit();
  Line("uninit");
}

UsbStatus TracingBackend::SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                                       uint32_t alternateSetting) {
  const UsbStatus status = inner_.SetInterface(device, interfaceNumber, alternateSetting);
  Line("set-interface " + std::to_string(interfaceNumber) + "/" + std::to_string(alternateSetting) +
       " " + StatusText(status));
  return status;
}

UsbStatus TracingBackend::Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                                   uint32_t& transferred, uint32_t timeoutMs) {
  // Pipes with the high bit set read, as in the UsbBackend contract.
  const bool read = (pipe & 0x80) != 0;
  std::string before;
  // Outgoing bytes are captured before the call. A write logs the whole buffer length, not the
  // count moved.
  if (!read) before = HexBytes(buffer);
  const UsbStatus status = inner_.Transfer(device, pipe, buffer, transferred, timeoutMs);
  const uint32_t shown = std::min<uint32_t>(transferred, static_cast<uint32_t>(buffer.size()));
  std::string text = std::string(read ? "IN  " : "OUT ") + Hex8(pipe) + " len " +
                     std::to_string(read ? shown : buffer.size()) + " " + StatusText(status);
  const std::string bytes =
      read ? HexBytes(buffer.first(status == kStatusSuccess ? shown : 0)) : before;
  if (!bytes.empty()) text += " : " + bytes;
  Line(text);
  return status;
}

UsbStatus TracingBackend::ResetPipe(DeviceHandle device, uint8_t pipe) {
  const UsbStatus status = inner_.ResetPipe(device, pipe);
  Line("reset-pipe " + Hex8(pipe) + " " + StatusText(status));
  return status;
}

bool TracingBackend::OnAttach(DeviceHandle device, const DeviceInfo& info) {
  // Without a sink the device is logged and returned as refused.
  const bool taken = sink_ != nullptr && sink_->OnAttach(device, info);
  char text[80];
  std::snprintf(text, sizeof text, "attach %04X:%04X interface %u %s", info.vendorId,
                info.productId, info.activeInterfaceNumber, taken ? "taken" : "refused");
  Line(text);
  return taken;
}

void TracingBackend::OnDetach(DeviceHandle device) {
  // The sink hears of the detach before the line is written.
  if (sink_ != nullptr) sink_->OnDetach(device);
  Line("detach");
}

}  // namespace glacien::usb
