#include "sim/sim_backend.h"

#include <algorithm>

namespace glacien::sim {

using namespace glacien::usb;

SimBackend::SimBackend(SimUnit& unit, Clock& clock, TimerService& timers)
    : unit_(unit), clock_(clock), timer_(timers.CreateTimer([this] { OnTimer(); })) {}

SimBackend::~SimBackend() = default;

UsbStatus SimBackend::Init(const DeviceMatch&, UsbEventSink& sink) {
  const auto lock = Lock();
  sink_ = &sink;
  wasPlugged_ = false;
  seenUnplugs_ = unit_.unplugs();
  Sync();
  return kStatusSuccess;
}

void SimBackend::Uninit() {
  const auto lock = Lock();
  sink_ = nullptr;
  attached_ = kNoDevice;
  // A request half sent or a reply not fetched is gone with the program that let go.
  pending_.reset();
  partialRequest_.clear();
  attachAt_.reset();
  scheduled_.reset();
  timer_->SetEnabled(false);
}

void SimBackend::OnTimer() {
  {
    const auto lock = Lock();
    timerFired_ = true;  // the timer repeats: Sync must set it for the next event or stop it
  }
  Sync();
}

void SimBackend::Sync() {
  const auto lock = Lock();
  const Millis now = clock_.Now();
  unit_.Advance(now);
  if (onActivity_) onActivity_();
  if (sink_ == nullptr) return;
  const bool plugged = unit_.plugged();
  if (plugged && wasPlugged_ && unit_.unplugs() != seenUnplugs_) {
    // Gone and back since the last look (a restart inside a long time-out): the host saw both.
    Detach();
    attachAt_ = now;
  }
  seenUnplugs_ = unit_.unplugs();
  if (plugged && !wasPlugged_) attachAt_ = now + kAttachDelay;  // enumeration takes a moment
  if (!plugged && wasPlugged_) {
    attachAt_.reset();
    Detach();
  }
  wasPlugged_ = plugged;
  if (attachAt_ && *attachAt_ <= now) {
    attachAt_.reset();
    Attach();
  }
  Reschedule();
}

void SimBackend::Reschedule() {
  std::optional<Millis> next = unit_.NextEventTime();
  if (attachAt_) next = next ? std::min(*next, *attachAt_) : *attachAt_;
  if (sink_ == nullptr) next.reset();
  // Every transfer syncs: the timer is touched only when the next event moved, since a change
  // from the USB worker costs the event loop a wake-up.
  if (next == scheduled_ && !timerFired_) return;
  scheduled_ = next;
  timerFired_ = false;
  timer_->SetEnabled(false);
  if (!next) return;
  timer_->SetInterval(std::max(Millis(1), *next - clock_.Now()));
  timer_->SetEnabled(true);
}

void SimBackend::Attach() {
  const DeviceHandle handle = nextHandle_++;
  offered_ = handle;
  const DeviceInfo info{0x11DC, 0x0067, 0};
  if (sink_->OnAttach(handle, info)) attached_ = handle;
  offered_ = kNoDevice;
}

void SimBackend::Detach() {
  pending_.reset();
  partialRequest_.clear();
  if (attached_ == kNoDevice) return;
  const DeviceHandle gone = attached_;
  attached_ = kNoDevice;
  sink_->OnDetach(gone);
}

UsbStatus SimBackend::SetInterface(DeviceHandle device, uint32_t interfaceNumber,
                                   uint32_t alternateSetting) {
  const auto lock = Lock();
  if (device != offered_ && device != attached_) return kStatusDeviceNotFound;
  return interfaceNumber == 0 && alternateSetting == 0 ? kStatusSuccess : kStatusFailed;
}

UsbStatus SimBackend::Transfer(DeviceHandle device, uint8_t pipe, std::span<uint8_t> buffer,
                               uint32_t& transferred, uint32_t timeoutMs) {
  auto lock = Lock();
  transferred = 0;
  if (sink_ == nullptr) return kStatusInvalidHandle;
  Sync();
  if (device == kNoDevice || device != attached_) return kStatusDeviceNotFound;

  if ((pipe & 0x80) == 0) {
    // A slow or stuck unit takes what it can in the time allowed, whole packets only; the rest
    // of the request comes with the caller's next write.
    const std::optional<Millis> perPacket = unit_.writePacketTime();
    if (!perPacket || perPacket->count() > 0) {
      const size_t packets = std::max<size_t>(1, (buffer.size() + kPacketSize - 1) / kPacketSize);
      const size_t fit = perPacket ? static_cast<size_t>(timeoutMs / perPacket->count()) : 0;
      const size_t taken = std::min(packets, fit);
      const size_t bytes = std::min(buffer.size(), taken * kPacketSize);
      partialRequest_.insert(partialRequest_.end(), buffer.begin(), buffer.begin() + bytes);
      const Millis spent =
          taken == packets ? *perPacket * static_cast<int64_t>(taken) : Millis(timeoutMs);
      lock.unlock();
      clock_.Sleep(spent);
      lock.lock();
      Sync();
      if (device != attached_) return kStatusDeviceNotFound;
      if (taken < packets) {
        transferred = static_cast<uint32_t>(bytes);
        return kStatusTimeout;
      }
    } else {
      CrossBus(PacketsOf(buffer.size()), lock);
      if (device != attached_) return kStatusDeviceNotFound;
      partialRequest_.insert(partialRequest_.end(), buffer.begin(), buffer.end());
    }
    const std::vector<uint8_t> request = std::move(partialRequest_);
    partialRequest_.clear();
    SimOutcome outcome = unit_.Exchange(request);
    if (outcome.kind == SimOutcome::Kind::kReject) return kStatusStalled;
    pending_ = std::move(outcome);
    transferred = static_cast<uint32_t>(buffer.size());
    Sync();  // a restart command takes the unit off the bus at once
    return kStatusSuccess;
  }

  if (!pending_ || pending_->kind == SimOutcome::Kind::kNoReply) {
    pending_.reset();
    lock.unlock();
    clock_.Sleep(Millis(timeoutMs));
    Sync();
    return kStatusTimeout;
  }
  const std::vector<uint8_t> reply = std::move(pending_->reply);
  pending_.reset();
  const size_t n = std::min(reply.size(), buffer.size());
  CrossBus(PacketsOf(n), lock);
  if (device != attached_) return kStatusDeviceNotFound;
  std::copy_n(reply.begin(), n, buffer.begin());
  transferred = static_cast<uint32_t>(n);
  return kStatusSuccess;
}

void SimBackend::CrossBus(size_t packets, std::unique_lock<std::recursive_mutex>& lock) {
  if (!busTiming_) return;
  bool waited = false;
  for (;;) {
    const Millis now = clock_.Now();
    if (now != frame_) {
      frame_ = now;
      packetsInFrame_ = 0;
    }
    const size_t sent = std::min(packets, static_cast<size_t>(kPacketsPerFrame - packetsInFrame_));
    packetsInFrame_ += static_cast<int>(sent);
    packets -= sent;
    if (packets == 0) break;
    // This frame is full: the rest goes in the next.
    lock.unlock();
    clock_.Sleep(kFrame);
    lock.lock();
    waited = true;
  }
  if (waited) Sync();  // the unit may have left the bus meanwhile
}

UsbStatus SimBackend::ResetPipe(DeviceHandle device, uint8_t pipe) {
  const auto lock = Lock();
  ++pipeResets_;
  resetPipeLog_.push_back(pipe);
  if (device == kNoDevice || device != attached_) return kStatusDeviceNotFound;
  pending_.reset();
  if ((pipe & 0x80) == 0) partialRequest_.clear();
  return kStatusSuccess;
}

}  // namespace glacien::sim
