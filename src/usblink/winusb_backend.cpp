/*
 * WinUsbBackend finds devices by polling. Init starts a thread that, about once a second, lists
 * present interfaces of kUnitInterface through SetupAPI, keeps the paths with the matching vendor
 * and product ids and compares them with the paths already open. New paths are opened with
 * CreateFileW and WinUsb_Initialize and offered to the sink; vanished ones are reported through
 * OnDetach and dropped. opened_ maps handles to shared Opened records under mutex_. Callers hold
 * their own shared_ptr, so a record erased during a transfer lives until that transfer ends.
 * Opened::transfer serialises the transfers on one device.
 */
#include "usblink/winusb_backend.h"

#include <windows.h>
// After windows.h:
#include <setupapi.h>
#include <winusb.h>

#include <algorithm>
#include <chrono>
#include <cwctype>

namespace glacien::usb {

namespace {

// The pause is slept in 50 ms steps, so Uninit waits at most about one step plus a scan.
constexpr auto kScanPause = std::chrono::milliseconds(1000);
constexpr auto kSlice = std::chrono::milliseconds(50);

const char* const kDriverAdvice =
    "A Glacien unit is connected, but Windows has not given it the WinUSB driver. Install the "
    "driver package (glacien.inf, right click, Install) and plug the unit in again.";

// kUnitInterfaceGuid as a GUID.
constexpr GUID kUnitInterface{
    0x6A1C0E3D, 0x6F0B, 0x4C55, {0x9A, 0x52, 0x3E, 0x8C, 0x1B, 0x5D, 0x7A, 0x10}};

// The first detail call only asks for the size; a size below the fixed part of the detail struct
// skips that entry. Failure to get the set yields an empty list.
std::vector<std::wstring> PresentInterfaces() {
  std::vector<std::wstring> paths;
  GUID guid = kUnitInterface;
  HDEVINFO set =
      SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &guid, i, &data); ++i) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<BYTE> buffer(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // cbSize must be the size of the struct itself, not of the larger buffer holding the path.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr))
      paths.emplace_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

}  // namespace

bool DevicePathMatches(const std::wstring& path, uint16_t vendorId, uint16_t productId) {
  // Example: for 0x1234 and 0x5678 the text sought is "vid_1234&pid_5678". A path holding
  // "...pid_56789" is rejected, while one followed by "#" or "&mi_00" matches.
  std::wstring lower(path.size(), L'\0');
  std::transform(path.begin(), path.end(), lower.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  wchar_t ids[32];
  swprintf(ids, 32, L"vid_%04x&pid_%04x", vendorId, productId);
  // The ids end at '#' or '&' (a composite device's function adds "&mi_00").
  const size_t at = lower.find(ids);
  if (at == std::wstring::npos) return false;
  const size_t end = at + wcslen(ids);
  return end == lower.size() || lower[end] == L'#' || lower[end] == L'&';
}

// The WinUSB handle is freed before the file handle it was made from is closed.
struct WinUsbBackend::Opened {
  std::wstring path;
  HANDLE file = INVALID_HANDLE_VALUE;
  WINUSB_INTERFACE_HANDLE usb = nullptr;
  std::mutex transfer;
  ~Opened() {
    if (usb != nullptr) WinUsb_Free(usb);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

WinUsbBackend::WinUsbBackend() = default;

WinUsbBackend::~WinUsbBackend() {
  Uninit();
}

UsbStatus WinUsbBackend::MapError(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS:
      return kStatusSuccess;
    case ERROR_SEM_TIMEOUT:
      return kStatusTimeout;
    case ERROR_GEN_FAILURE:  // what WinUSB reports for a stalled pipe
      return kStatusStalled;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
      return kStatusDeviceNotFound;
    case ERROR_ACCESS_DENIED:
      return kStatusAccessDenied;
    default:
      return kStatusFailed;
  }
}

UsbStatus WinUsbBackend::Init(const DeviceMatch& match, UsbEventSink& sink) {
  // Uninit first stops any earlier thread. Init itself cannot fail; problems appear later through
  // Diagnosis.
  Uninit();
  match_ = match;
  sink_ = &sink;
  stop_ = false;
  {
    std::lock_guard lock(mutex_);
    diagnosis_.clear();
  }
  thread_ = std::thread([this] { EventLoop(); });
  return kStatusSuccess;
}

void WinUsbBackend::Uninit() {
  // The thread is joined before opened_ and sink_ are cleared, so no Arrive or Leave runs against
  // them.
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  std::lock_guard lock(mutex_);
  opened_.clear();
  sink_ = nullptr;
}

void WinUsbBackend::EventLoop() {
  while (!stop_) {
    Scan();
    for (auto waited = std::chrono::milliseconds(0); waited < kScanPause && !stop_;
         waited += kSlice)
      std::this_thread::sleep_for(kSlice);
  }
}

void WinUsbBackend::Scan() {
  // Paths are copied under the lock and Leave/Arrive run without it. The sink's OnAttach calls
  // SetInterface, which locks mutex_ through Find.
  std::vector<std::wstring> present;
  for (const std::wstring& path : PresentInterfaces())
    if (DevicePathMatches(path, match_.vendorId, match_.productId)) present.push_back(path);
  std::vector<std::wstring> known;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, o] : opened_) known.push_back(o->path);
  }
  for (const std::wstring& path : known)
    if (std::find(present.begin(), present.end(), path) == present.end()) Leave(path);
  for (const std::wstring& path : present)
    if (std::find(known.begin(), known.end(), path) == known.end()) Arrive(path);
}

void WinUsbBackend::Arrive(const std::wstring& path) {
  auto opened = std::make_shared<Opened>();
  opened->path = path;
  opened->file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  // Nothing is stored on failure, so the next scan tries the path again and the driver advice
  // remains.
  if (opened->file == INVALID_HANDLE_VALUE || !WinUsb_Initialize(opened->file, &opened->usb)) {
    opened->usb = nullptr;
    std::lock_guard lock(mutex_);
    diagnosis_ = kDriverAdvice;
    return;
  }
  // If the interface settings cannot be queried, the interface number stays 0.
  DeviceInfo info{match_.vendorId, match_.productId, 0};
  USB_INTERFACE_DESCRIPTOR descriptor{};
  if (WinUsb_QueryInterfaceSettings(opened->usb, 0, &descriptor))
    info.activeInterfaceNumber = descriptor.bInterfaceNumber;
  DeviceHandle id;
  {
    std::lock_guard lock(mutex_);
    // The record is stored before OnAttach so that the sink's SetInterface call can find the
    // handle.
    id = nextHandle_++;
    opened_[id] = opened;
  }
  // A refused device is closed when its last reference goes. Its path is then unknown again, so it
  // is offered anew on the next scan.
  if (sink_ == nullptr || !sink_->OnAttach(id, info)) {
    std::lock_guard lock(mutex_);
    opened_.erase(id);
  }
}

void WinUsbBackend::Leave(const std::wstring& path) {
  DeviceHandle id = kNoDevice;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, o] : opened_)
      if (o->path == path) id = key;
  }
  if (id == kNoDevice) return;
  // The sink hears of the detach while the handle is still in opened_.
  if (sink_ != nullptr) sink_->OnDetach(id);
  std::lock_guard lock(mutex_);
  opened_.erase(id);  // a transfer still running keeps its own reference
}

std::shared_ptr<WinUsbBackend::Opened> WinUsbBackend::Find(DeviceHandle device) {
  std::lock_guard lock(mutex_);
  const auto it = opened_.find(device);
  return it == opened_.end() ? nullptr : it->second;
}

UsbStatus WinUsbBackend::SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                                      uint32_t alternateSetting) {
  auto opened = Find(device);
  if (!opened) return kStatusDeviceNotFound;
  // WinUSB opens the first interface; the unit has no other.
  if (interfaceNumber != 0) return kStatusFailed;
  UCHAR current = 0;
  // The alternate setting is only changed when it differs from the current one.
  if (WinUsb_GetCurrentAlternateSetting(opened->usb, &current) && current == alternateSetting)
    return kStatusSuccess;
  if (!WinUsb_SetCurrentAlternateSetting(opened->usb, static_cast<UCHAR>(alternateSetting)))
    return MapError(GetLastError());
  return kStatusSuccess;
}

UsbStatus WinUsbBackend::Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                                  uint32_t& transferred, uint32_t timeoutMs) {
  transferred = 0;
  // Without a running thread the backend was never initialised or was uninitialised.
  if (!thread_.joinable()) return kStatusInvalidHandle;
  auto opened = Find(device);
  if (!opened) return kStatusDeviceNotFound;
  // The pipe-wide timeout is set and used under the device's lock, so another caller's timeout
  // cannot apply to this transfer.
  std::lock_guard lock(opened->transfer);
  ULONG timeout = timeoutMs;
  WinUsb_SetPipePolicy(opened->usb, pipe, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout);
  ULONG moved = 0;
  BOOL ok;
  if ((pipe & 0x80) != 0) {
    ok = WinUsb_ReadPipe(opened->usb, pipe, buffer.data(), static_cast<ULONG>(buffer.size()),
                         &moved, nullptr);
  } else {
    // A write that fills its last packet is closed with a zero-length packet; without it the
    // unit would take the next request for the rest of this one.
    UCHAR terminate = TRUE;
    WinUsb_SetPipePolicy(opened->usb, pipe, SHORT_PACKET_TERMINATE, sizeof terminate, &terminate);
    ok = WinUsb_WritePipe(opened->usb, pipe, buffer.data(), static_cast<ULONG>(buffer.size()),
                          &moved, nullptr);
  }
  // The count is reported even when the transfer failed.
  transferred = moved;
  return ok ? kStatusSuccess : MapError(GetLastError());
}

UsbStatus WinUsbBackend::ResetPipe(DeviceHandle device, uint8_t pipe) {
  auto opened = Find(device);
  if (!opened) return kStatusDeviceNotFound;
  // Pending transfers on the pipe are aborted before the reset; only the reset's result is
  // returned.
  WinUsb_AbortPipe(opened->usb, pipe);
  return WinUsb_ResetPipe(opened->usb, pipe) ? kStatusSuccess : MapError(GetLastError());
}

std::string WinUsbBackend::Diagnosis() const {
  // diagnosis_ is written by the event thread, so it is read under the same lock.
  std::lock_guard lock(mutex_);
  return diagnosis_;
}

}  // namespace glacien::usb
