/*
 * Runs a libusb context with a worker thread that watches for devices matching the vendor and
 * product ids. It uses hotplug callbacks where libusb offers them, and otherwise scans the device
 * list about once a second. Each device that opens gets a new DeviceHandle in opened_ and is
 * announced to the sink with OnAttach, then withdrawn with OnDetach when it leaves. Transfers run
 * synchronously on the calling thread and find their device through Find; the shared reference
 * Find returns keeps a departing device open until the transfer ends. Init must come first, and
 * Uninit, which the destructor also runs, stops the thread before freeing anything.
 */
#include "usblink/libusb_backend.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>

namespace glacien::usb {

namespace {

constexpr auto kEventSlice = std::chrono::milliseconds(100);
// Without hotplug, the devices are scanned every tenth slice, which is about once a second at 100
// ms per slice.
constexpr int kScanEverySlices = 10;
// Right after a hotplug arrival the kernel may not have the device ready for a moment.
constexpr int kOpenAttempts = 20;
// Twenty attempts 50 ms apart give a device up to about a second to become ready to open.
constexpr auto kOpenRetryPause = std::chrono::milliseconds(50);

const char* const kPermissionAdvice =
    "A Glacien unit is connected, but this user is not allowed to open it (permission denied). "
    "Install the device rule 60-glacien.rules from the package (into /etc/udev/rules.d), run "
    "'udevadm control --reload' and 'udevadm trigger' as root, then plug the unit in again.";

}  // namespace

struct LibusbBackend::Opened {
  libusb_device* device = nullptr;  // referenced
  libusb_device_handle* handle = nullptr;
  // -1 means no interface is claimed. SetInterface sets it, so the destructor knows to release the
  // interface before closing.
  int claimedInterface = -1;
  struct Endpoint {
    uint8_t type = LIBUSB_TRANSFER_TYPE_BULK;
    // Stays 0 until SetInterface reads the descriptors. A size of 0 turns off the zero-length
    // packet in Transfer.
    uint16_t maxPacket = 0;
  };
  std::map<uint8_t, Endpoint> endpoints;  // by address
  ~Opened() {
    if (handle != nullptr) {
      if (claimedInterface >= 0) libusb_release_interface(handle, claimedInterface);
      libusb_close(handle);
    }
    if (device != nullptr) libusb_unref_device(device);
  }
};

int LibusbBackend::SyncTransfer(libusb_device_handle* handle, uint8_t pipe, uint8_t type,
                                std::span<uint8_t> buffer, int& moved, uint32_t timeoutMs,
                                uint8_t flags) {
  // libusb's own synchronous calls, with the transfer flags they do not take.
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  if (transfer == nullptr) return LIBUSB_ERROR_NO_MEM;
  int completed = 0;
  // The callback only raises `completed`, which the loop below waits on.
  libusb_fill_bulk_transfer(
      transfer, handle, pipe, buffer.data(), static_cast<int>(buffer.size()),
      [](libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }, &completed, timeoutMs);
  // The transfer is filled as bulk and then given the endpoint's real type, so interrupt endpoints
  // take the same path.
  transfer->type = type;
  transfer->flags = flags;
  int rc = libusb_submit_transfer(transfer);
  if (rc != LIBUSB_SUCCESS) {
    libusb_free_transfer(transfer);
    return rc;
  }
  // libusb_handle_events_completed returns once `completed` is set or some event has been handled,
  // so the loop repeats until this transfer's callback has run.
  while (completed == 0) {
    rc = libusb_handle_events_completed(ctx_, &completed);
    if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) {
      // After an event-handling failure, the transfer is cancelled and events are still handled
      // until its callback runs. A transfer must not be freed while libusb still holds it.
      libusb_cancel_transfer(transfer);
      while (completed == 0 && libusb_handle_events_completed(ctx_, &completed) >= 0) {
      }
      break;
    }
  }
  moved = transfer->actual_length;
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
      rc = LIBUSB_SUCCESS;
      break;
    case LIBUSB_TRANSFER_TIMED_OUT:
      rc = LIBUSB_ERROR_TIMEOUT;
      break;
    case LIBUSB_TRANSFER_STALL:
      rc = LIBUSB_ERROR_PIPE;
      break;
    case LIBUSB_TRANSFER_NO_DEVICE:
      rc = LIBUSB_ERROR_NO_DEVICE;
      break;
    case LIBUSB_TRANSFER_OVERFLOW:
      rc = LIBUSB_ERROR_OVERFLOW;
      break;
    default:
      // Any other status, such as a cancel, keeps the event-handling error if there was one and
      // otherwise becomes LIBUSB_ERROR_IO.
      rc = rc < 0 ? rc : LIBUSB_ERROR_IO;
      break;
  }
  libusb_free_transfer(transfer);
  return rc;
}

LibusbBackend::LibusbBackend() = default;

LibusbBackend::~LibusbBackend() {
  Uninit();
}

// A vanished device and an unknown one both count as not found. Any code not listed becomes
// kStatusFailed.
UsbStatus LibusbBackend::MapError(int error) {
  switch (error) {
    case LIBUSB_SUCCESS:
      return kStatusSuccess;
    case LIBUSB_ERROR_TIMEOUT:
      return kStatusTimeout;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
      return kStatusDeviceNotFound;
    case LIBUSB_ERROR_PIPE:
      return kStatusStalled;
    case LIBUSB_ERROR_ACCESS:
      return kStatusAccessDenied;
    default:
      return kStatusFailed;
  }
}

UsbStatus LibusbBackend::Init(const DeviceMatch& match, UsbEventSink& sink) {
  // Running Uninit first lets Init be called again on a live backend, which then starts over with
  // a new context.
  Uninit();
  if (libusb_init(&ctx_) != LIBUSB_SUCCESS) {
    ctx_ = nullptr;
    return kStatusInvalidHandle;
  }
  match_ = match;
  sink_ = &sink;
  stop_ = false;
  {
    std::lock_guard lock(mutex_);
    diagnosis_.clear();
  }
  // LIBUSB_HOTPLUG_ENUMERATE reports devices that are already connected as arrivals, so hotplug
  // mode needs no first scan.
  hotplug_ = libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
  if (hotplug_) {
    const int rc = libusb_hotplug_register_callback(
        ctx_,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                          LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, match.vendorId, match.productId, LIBUSB_HOTPLUG_MATCH_ANY,
        [](libusb_context*, libusb_device* device, libusb_hotplug_event event, void* self) {
          static_cast<LibusbBackend*>(self)->NoteHotplug(
              device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
          // Returning 0 keeps the callback registered.
          return 0;
        },
        this, &hotplugHandle_);
    // If registration fails, EventLoop falls back to scanning.
    hotplug_ = rc == LIBUSB_SUCCESS;
  }
  // The thread starts last because it reads match_, sink_, hotplug_ and stop_.
  thread_ = std::thread([this] { EventLoop(); });
  return kStatusSuccess;
}

void LibusbBackend::Uninit() {
  if (ctx_ == nullptr) return;
  // stop_ ends EventLoop within one 100 ms slice and also cuts short any open or claim retries.
  stop_ = true;
  if (hotplug_) libusb_hotplug_deregister_callback(ctx_, hotplugHandle_);
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    // Devices still open are dropped without OnDetach. Pending entries give back the references
    // that NoteHotplug took.
    opened_.clear();
    for (const Pending& p : pending_) libusb_unref_device(p.device);
    pending_.clear();
  }
  libusb_exit(ctx_);
  ctx_ = nullptr;
  sink_ = nullptr;
}

void LibusbBackend::NoteHotplug(libusb_device* device, bool arrived) {
  // Called inside libusb's event handling: only note the event, the loop does the work.
  std::lock_guard lock(mutex_);
  // The extra reference keeps the device valid after the callback returns, until EventLoop
  // releases it.
  pending_.push_back({libusb_ref_device(device), arrived});
}

void LibusbBackend::EventLoop() {
  int slice = 0;
  while (!stop_) {
    timeval tv{0, static_cast<suseconds_t>(
                      std::chrono::duration_cast<std::chrono::microseconds>(kEventSlice).count())};
    libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
    if (hotplug_) {
      std::vector<Pending> work;
      {
        std::lock_guard lock(mutex_);
        // The queue is swapped out under the lock and handled without it, because Arrive sleeps
        // and both Arrive and Leave call into the sink.
        work.swap(pending_);
      }
      for (const Pending& p : work) {
        // Once stop_ is set, the events are skipped, but their references are still released.
        if (!stop_) p.arrived ? Arrive(p.device) : Leave(p.device);
        libusb_unref_device(p.device);
      }
    } else if (slice++ % kScanEverySlices == 0) {
      ScanDevices();
    }
  }
}

void LibusbBackend::ScanDevices() {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(ctx_, &list);
  if (count < 0) return;
  std::vector<libusb_device*> present;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(list[i], &desc) != LIBUSB_SUCCESS) continue;
    if (desc.idVendor == match_.vendorId && desc.idProduct == match_.productId)
      present.push_back(list[i]);
  }
  std::vector<libusb_device*> gone;
  std::vector<libusb_device*> known;
  {
    std::lock_guard lock(mutex_);
    // Devices are matched by pointer against those held in opened_, whose references keep them
    // alive.
    for (auto& [id, o] : opened_) {
      known.push_back(o->device);
      if (std::find(present.begin(), present.end(), o->device) == present.end())
        gone.push_back(o->device);
    }
  }
  // Departures are handled before arrivals. The list is freed only at the end, because `present`
  // holds pointers into it without references of their own.
  for (libusb_device* d : gone) Leave(d);
  for (libusb_device* d : present)
    if (std::find(known.begin(), known.end(), d) == known.end()) Arrive(d);
  libusb_free_device_list(list, 1);
}

void LibusbBackend::Arrive(libusb_device* device) {
  auto opened = std::make_shared<Opened>();
  opened->device = libusb_ref_device(device);
  int rc = LIBUSB_ERROR_NOT_FOUND;
  // Only not-found and busy are retried. Any other result, success included, ends the loop.
  for (int attempt = 0; attempt < kOpenAttempts && !stop_; ++attempt) {
    rc = libusb_open(device, &opened->handle);
    if (rc != LIBUSB_ERROR_NOT_FOUND && rc != LIBUSB_ERROR_BUSY) break;
    std::this_thread::sleep_for(kOpenRetryPause);
  }
  if (rc != LIBUSB_SUCCESS) {
    // Set to null so the destructor does not close a handle that was never opened. The destructor
    // still drops the device reference.
    opened->handle = nullptr;
    std::lock_guard lock(mutex_);
    // Only the latest failure is kept. Permission denied gets the advice text, and any other error
    // gets its libusb name.
    diagnosis_ = rc == LIBUSB_ERROR_ACCESS
                     ? kPermissionAdvice
                     : std::string("A Glacien unit is connected but could not be opened (") +
                           libusb_error_name(rc) + ").";
    return;
  }
  DeviceInfo info{match_.vendorId, match_.productId, 0};
  libusb_config_descriptor* config = nullptr;
  // activeInterfaceNumber stays 0 unless the active configuration's first interface has an
  // alternate setting to read it from.
  if (libusb_get_active_config_descriptor(device, &config) == LIBUSB_SUCCESS) {
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0)
      info.activeInterfaceNumber = config->interface[0].altsetting[0].bInterfaceNumber;
    libusb_free_config_descriptor(config);
  }
  DeviceHandle id;
  {
    std::lock_guard lock(mutex_);
    // The handle is published before OnAttach, so the sink can already call SetInterface or
    // Transfer inside that call. If the sink returns false, the handle is withdrawn again.
    id = nextHandle_++;
    opened_[id] = opened;
  }
  if (sink_ == nullptr || !sink_->OnAttach(id, info)) {
    std::lock_guard lock(mutex_);
    opened_.erase(id);
  }
}

void LibusbBackend::Leave(libusb_device* device) {
  DeviceHandle id = kNoDevice;
  {
    std::lock_guard lock(mutex_);
    for (auto& [key, o] : opened_)
      if (o->device == device) id = key;
  }
  // A device that was never opened, or that the sink declined, is not in opened_ and is ignored.
  if (id == kNoDevice) return;
  // OnDetach runs without the lock held and while the handle is still in opened_, so the sink can
  // still reach the device during the call.
  if (sink_ != nullptr) sink_->OnDetach(id);
  std::lock_guard lock(mutex_);
  opened_.erase(id);  // a transfer still running keeps its own reference
}

std::shared_ptr<LibusbBackend::Opened> LibusbBackend::Find(DeviceHandle device) {
  std::lock_guard lock(mutex_);
  auto it = opened_.find(device);
  // The shared pointer is copied out under the lock, which keeps the device open for the caller
  // after the lock is released.
  return it == opened_.end() ? nullptr : it->second;
}

UsbStatus LibusbBackend::SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                                      uint32_t alternateSetting) {
  auto opened = Find(device);
  if (!opened) return kStatusDeviceNotFound;
  const int iface = static_cast<int>(interfaceNumber);
  int rc = LIBUSB_ERROR_NOT_FOUND;
  for (int attempt = 0; attempt < kOpenAttempts && !stop_; ++attempt) {
    // The kernel driver is detached automatically on claim, and the claim gets the same not-found
    // and busy retries as opening.
    libusb_set_auto_detach_kernel_driver(opened->handle, 1);
    rc = libusb_claim_interface(opened->handle, iface);
    if (rc != LIBUSB_ERROR_NOT_FOUND && rc != LIBUSB_ERROR_BUSY) break;
    std::this_thread::sleep_for(kOpenRetryPause);
  }
  if (rc != LIBUSB_SUCCESS) return MapError(rc);
  // Recorded as soon as the claim succeeds, so the interface is released even if setting the
  // alternate setting then fails.
  opened->claimedInterface = iface;
  rc = libusb_set_interface_alt_setting(opened->handle, iface, static_cast<int>(alternateSetting));
  // A device with a single alternate setting may refuse the request; setting 0 is active anyway.
  if (rc != LIBUSB_SUCCESS && !(alternateSetting == 0 && rc == LIBUSB_ERROR_PIPE))
    return MapError(rc);

  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(opened->device, &config) == LIBUSB_SUCCESS) {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& itf = config->interface[i];
      for (int a = 0; a < itf.num_altsetting; ++a) {
        const libusb_interface_descriptor& alt = itf.altsetting[a];
        // Only the endpoints of the requested interface and alternate setting are recorded, keyed
        // by their address.
        if (alt.bInterfaceNumber != iface || alt.bAlternateSetting != alternateSetting) continue;
        for (int e = 0; e < alt.bNumEndpoints; ++e)
          opened->endpoints[alt.endpoint[e].bEndpointAddress] = {
              static_cast<uint8_t>(alt.endpoint[e].bmAttributes & LIBUSB_TRANSFER_TYPE_MASK),
              static_cast<uint16_t>(alt.endpoint[e].wMaxPacketSize & 0x7FF)};
      }
    }
    libusb_free_config_descriptor(config);
  }
  return kStatusSuccess;
}

UsbStatus LibusbBackend::Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                                  uint32_t& transferred, uint32_t timeoutMs) {
  transferred = 0;
  if (ctx_ == nullptr) return kStatusInvalidHandle;
  auto opened = Find(device);
  if (!opened) return kStatusDeviceNotFound;
  Opened::Endpoint endpoint;
  // An endpoint that SetInterface did not record is treated as bulk with no known packet size.
  if (const auto it = opened->endpoints.find(pipe); it != opened->endpoints.end())
    endpoint = it->second;
  // A write that fills its last packet is closed with a zero-length packet; without it the
  // unit would take the next request for the rest of this one.
  const bool closeWithZlp = (pipe & LIBUSB_ENDPOINT_IN) == 0 && endpoint.maxPacket > 0 &&
                            !buffer.empty() && buffer.size() % endpoint.maxPacket == 0;
  // With 64-byte packets, a 128-byte write gets a zero-length packet and a 100-byte write does
  // not. Reads never get one.
  int moved = 0;
  const int rc = SyncTransfer(opened->handle, pipe, endpoint.type, buffer, moved, timeoutMs,
                              closeWithZlp ? LIBUSB_TRANSFER_ADD_ZERO_PACKET : 0);
  transferred = static_cast<uint32_t>(moved);
  return MapError(rc);
}

UsbStatus LibusbBackend::ResetPipe(DeviceHandle device, uint8_t pipe) {
  auto opened = Find(device);
  if (!opened) return kStatusDeviceNotFound;
  // libusb_clear_halt clears a stall on the endpoint and resets its data toggle.
  return MapError(libusb_clear_halt(opened->handle, pipe));
}

std::string LibusbBackend::Diagnosis() const {
  std::lock_guard lock(mutex_);
  // Empty after Init until an open fails, and after that the text of the latest failure.
  return diagnosis_;
}

}  // namespace glacien::usb
