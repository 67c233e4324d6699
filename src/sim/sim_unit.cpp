/*
 * Simulates the unit on the bus. Advance moves the unit's own time forward: it applies due
 * scenario commands, the end of a restart and a scheduled leave from the bus in time order, then
 * steps a live model for status, temperatures, fan speeds and the hours counter. Exchange answers
 * one request frame at the time last given to Advance, so callers advance first. A queued fault is
 * consumed first; in boot mode the request goes to BootFirmware. Otherwise reads and writes hit
 * stored payloads for packets 2, 3, 6 and 7, and packet 1 builds a fresh live payload. Restart
 * unplugs the unit and may schedule a replug, which a transport sees through plugged() and
 * unplugs().
 */
#include "sim/sim_unit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/bytes.h"

namespace glacien::sim {

namespace {

// Where the unit's firmware keeps things in its frames and packets. Written down here again, apart
// from the control centre's tables, so that the simulated unit stays a second opinion on them.
namespace wire {
constexpr uint8_t kStart = 0x01;
constexpr uint8_t kEnd = 0x04;
constexpr uint8_t kKindWrite = 0x02;  // byte 2 of a write request
constexpr uint8_t kKindData = 0x02;   // byte 2 of a reply that carries a payload
constexpr size_t kBytePacket = 1;
constexpr size_t kByteKind = 2;
constexpr size_t kPayloadAt = 3;
// A write is start, packet, kind, the 24-byte payload and end: 3 + 24 + 1 = 28 bytes, so the end
// marker sits at index 27.
constexpr size_t kWriteSize = 28;
constexpr size_t kBareRequestSize = 3;  // start, packet, kind: a read or a command
constexpr size_t kByteEnd = kWriteSize - 1;
constexpr size_t kShortReplySize = 27;  // a reply cut by one byte (the kShort fault)
constexpr uint8_t kIgnoredPacket = 5;   // a packet number no control centre asks for
}  // namespace wire
namespace live {  // packet 1
// Five sensors of two bytes from offset 3 take bytes 3 to 12, so the front fan follows at 13 and
// the rear fan at 15.
constexpr size_t kStatus = 2;
constexpr size_t kSensor1 = 3;  // s16 tenths, two bytes a sensor
constexpr size_t kFrontFan = 13;
constexpr size_t kRearFan = 15;
}  // namespace live
namespace config {  // packet 2
constexpr size_t kUnitLetter = 1;
constexpr size_t kByte2 = 2;
constexpr size_t kCharset = 3;
constexpr size_t kHours = 17;  // u16
}  // namespace config
namespace fans {  // packet 3
constexpr size_t kMaximumSpeed = 0;
constexpr size_t kFrontMinimum = 2;
constexpr size_t kFrontMaximum = 4;
constexpr size_t kBootTemperature = 6;  // s16 tenths
constexpr size_t kKeptWords = 8;        // four u16 the unit keeps for itself
constexpr size_t kRearMinimum = 16;
constexpr size_t kRearMaximum = 18;
constexpr size_t kKeptBytes = 20;  // four bytes the unit keeps for itself
}  // namespace fans

constexpr double kAmbientCelsius = 24.0;
// The unit holds the PC's start back until its evaporator is cold (BOOT DELAY), so by the time
// the control centre runs, the evaporator is near the boot temperature.
constexpr double kEvaporatorStartCelsius = -30.0;
// The gap to the target shrinks to about 37% (e to the minus one) over one time constant.
constexpr double kCoolingTimeConstantSeconds = 90.0;
constexpr double kWarmingTimeConstantSeconds = 240.0;
// Status is power-up for the first 2 s after plugging, boot delay until 8 s, then normal.
constexpr Millis kPowerUpFor{2000};
constexpr Millis kBootDelayFor{6000};
constexpr int kStatusPowerUp = 0;
constexpr int kStatusNormal = 1;
constexpr int kStatusBootDelay = 2;
constexpr int kDefaultHours = 1234;
constexpr uint8_t kShutdownNotice = 0x85;
constexpr uint8_t kBootCommand = 0xBD;

}  // namespace

SimUnit::SimUnit(std::vector<ScenarioCommand> scenario) : scenario_(std::move(scenario)) {
  // Sensor 1 starts at -300 tenths and sensor 2 at 240.
  tempCelsius_ = {kEvaporatorStartCelsius, kAmbientCelsius, -99.0, -99.0, -99.0};
  tempFixed_ = {false, false, true, true, true};  // sensors 3 to 5 are not fitted
  for (int i = 0; i < kSensorCount; ++i)
    tempTenths_[i] = static_cast<int>(std::lround(tempCelsius_[i] * 10));
  tempTenths_[2] = tempTenths_[3] = tempTenths_[4] = kAbsentTenths;

  packet2_.fill(0);
  packet2_[config::kUnitLetter] = 'C';
  packet2_[config::kByte2] = 2;
  packet2_[config::kCharset] = 'W';
  WriteU16Le(packet2_, config::kHours, kDefaultHours);

  // Factory fan settings; the kept values travel back and forth untouched.
  packet3_.fill(0);
  WriteU16Le(packet3_, fans::kMaximumSpeed, 2100);
  WriteU16Le(packet3_, fans::kFrontMinimum, 1100);
  WriteU16Le(packet3_, fans::kFrontMaximum, 1400);
  WriteU16Le(packet3_, fans::kBootTemperature, -330);
  // The kept words 11, 22, 33 and 44 and the kept bytes 5 to 8 fill the rest of the 24-byte
  // payload.
  for (int i = 0; i < 4; ++i) WriteU16Le(packet3_, fans::kKeptWords + 2 * i, 11 * (i + 1));
  WriteU16Le(packet3_, fans::kRearMinimum, 1100);
  WriteU16Le(packet3_, fans::kRearMaximum, 1400);
  for (int i = 0; i < 4; ++i) packet3_[fans::kKeptBytes + i] = static_cast<uint8_t>(5 + i);

  // Spaces make both display lines blank until a write to packet 6 or 7.
  packet6_.fill(' ');
  packet7_.fill(' ');
}

std::optional<Millis> SimUnit::NextScenarioTime() const {
  if (nextCommand_ >= scenario_.size()) return std::nullopt;
  return scenario_[nextCommand_].at;
}

std::optional<Millis> SimUnit::NextEventTime() const {
  std::optional<Millis> next = NextScenarioTime();
  // Takes the earliest of the next scenario command, the replug and the leave from the bus.
  for (const auto& at : {replugAt_, leaveAt_})
    if (at) next = next ? std::min(*next, *at) : *at;
  return next;
}

void SimUnit::Advance(Millis now) {
  // A due leave is handled before the loop, so the replug time Restart sets from now_ can fall due
  // and be applied in this same call.
  if (leaveAt_ && *leaveAt_ <= now) {
    StepModel(std::max(now_, *leaveAt_));
    leaveAt_.reset();
    Restart(true);
  }
  for (;;) {
    const bool commandDue = nextCommand_ < scenario_.size() && scenario_[nextCommand_].at <= now;
    const bool replugDue = replugAt_ && *replugAt_ <= now;
    // On a tie the replug wins: with a replug and a command both at 5000 ms, the unit is plugged
    // before the command applies.
    if (replugDue && (!commandDue || *replugAt_ <= scenario_[nextCommand_].at)) {
      StepModel(std::max(now_, *replugAt_));
      replugAt_.reset();
      Plug();
    } else if (commandDue) {
      // StepModel ignores times at or before now_, so a command already overdue takes effect at
      // the current model time.
      StepModel(std::max(now_, scenario_[nextCommand_].at));
      Apply(scenario_[nextCommand_++]);
    } else {
      break;
    }
  }
  StepModel(now);
}

void SimUnit::Restart(bool intoBootFirmware) {
  Unplug();
  bootMode_ = intoBootFirmware;
  // With no restart delay, replugAt_ stays unset and the unit stays off the bus.
  if (restartDelay_) replugAt_ = now_ + *restartDelay_;
}

void SimUnit::Apply(const ScenarioCommand& c) {
  using K = ScenarioCommand::Kind;
  switch (c.kind) {
    case K::kStatus:
      SetStatus(c.value);
      break;
    case K::kTemp:
      SetTemperature(c.sensor, c.tenths);
      break;
    case K::kTempAbsent:
      SetAbsent(c.sensor);
      break;
    case K::kFan:
      SetFan(c.rearFan, c.value);
      break;
    case K::kHours:
      SetHours(c.value);
      break;
    case K::kCharset:
      SetCharset(c.charset);
      break;
    case K::kUnplug:
      Unplug();
      break;
    case K::kPlug:
      Plug();
      break;
    case K::kFault:
      InjectFault(c.fault, c.value);
      break;
    case K::kBootMode:
      EnterBootMode();
      break;
    case K::kRefuseBlocks:
      boot_.RefuseBlocks(c.value);
      break;
    case K::kStallWrites:
      SetWritePacketTime(std::nullopt);
      break;
    case K::kTakeWrites:
      SetWritePacketTime(Millis(0));
      break;
  }
}

bool SimUnit::CompressorRunning() const {
  // Power-up (0) and boot delay (2) do not run the compressor.
  return status_ == 1 || status_ == 3 || status_ == 4;
}

void SimUnit::StepModel(Millis now) {
  // Time still moves while unplugged, but temperatures, fans and hours stay frozen until the unit
  // is plugged again.
  if (now <= now_) return;
  const double seconds = std::chrono::duration<double>(now - now_).count();
  now_ = now;
  if (!plugged_) return;

  if (fixedStatus_) {
    status_ = *fixedStatus_;
  } else {
    // poweredAt_ is set by Plug; for example, 3000 ms after it the status is boot delay.
    const Millis up = now_ - poweredAt_;
    status_ = up < kPowerUpFor                   ? kStatusPowerUp
              : up < kPowerUpFor + kBootDelayFor ? kStatusBootDelay
                                                 : kStatusNormal;
  }

  // The evaporator follows the compressor: toward the boot temperature while it runs, back
  // toward the room otherwise. The other sensors sit at room temperature.
  if (!tempFixed_[0]) {
    const double target = CompressorRunning() ? bootTemperatureTenths() / 10.0 : kAmbientCelsius;
    const double tau =
        CompressorRunning() ? kCoolingTimeConstantSeconds : kWarmingTimeConstantSeconds;
    // With the default boot temperature of -33.0 °C, an evaporator at 24 °C cooling for 90 s
    // reaches -33 + 57 × 0.368 ≈ -12.0 °C.
    tempCelsius_[0] = target + (tempCelsius_[0] - target) * std::exp(-seconds / tau);
    tempTenths_[0] = static_cast<int>(std::lround(tempCelsius_[0] * 10));
  }
  for (int i = 1; i < kSensorCount; ++i)
    if (!tempFixed_[i]) tempTenths_[i] = static_cast<int>(std::lround(kAmbientCelsius * 10));

  // Fans run at the maximum speeds of packet 3 while cooling, at their minimum otherwise.
  const bool cooling = CompressorRunning();
  // A fan fixed by SetFan keeps its speed; otherwise it reads the limits from packet 3, including
  // any the control centre wrote.
  frontRpm_ = fixedFront_.value_or(
      ReadU16Le(packet3_, cooling ? fans::kFrontMaximum : fans::kFrontMinimum));
  rearRpm_ =
      fixedRear_.value_or(ReadU16Le(packet3_, cooling ? fans::kRearMaximum : fans::kRearMinimum));

  // A step of 2.5 hours adds 2 to the counter in packet 2 and keeps 0.5 for the next step.
  hoursFraction_ += seconds / 3600.0;
  while (hoursFraction_ >= 1.0) {
    hoursFraction_ -= 1.0;
    WriteU16Le(packet2_, config::kHours, hours() + 1);
  }
}

int SimUnit::hours() const {
  return ReadU16Le(packet2_, config::kHours);
}

int SimUnit::bootTemperatureTenths() const {
  return ReadS16Le(packet3_, fans::kBootTemperature);
}

SimUnit::Payload SimUnit::LivePayload() const {
  // Bytes not written here, such as 0 and 1, stay zero.
  Payload p{};
  p[live::kStatus] = static_cast<uint8_t>(status_);
  for (int i = 0; i < kSensorCount; ++i) WriteU16Le(p, live::kSensor1 + 2 * i, tempTenths_[i]);
  WriteU16Le(p, live::kFrontFan, frontRpm_);
  WriteU16Le(p, live::kRearFan, rearRpm_);
  return p;
}

std::vector<uint8_t> SimUnit::Frame(uint8_t packet, const Payload& payload) const {
  // 24 payload bytes plus start, packet, kind and end give the same 28 bytes as a write.
  std::vector<uint8_t> frame(payload.size() + 4);
  frame[0] = wire::kStart;
  frame[wire::kBytePacket] = packet;
  frame[wire::kByteKind] = wire::kKindData;
  std::copy(payload.begin(), payload.end(), frame.begin() + wire::kPayloadAt);
  frame.back() = wire::kEnd;
  return frame;
}

SimOutcome SimUnit::Exchange(std::span<const uint8_t> request) {
  // Keeps at most kKeptRequests frames by dropping the oldest.
  if (requests_.size() == kKeptRequests) requests_.pop_front();
  requests_.emplace_back(request.begin(), request.end());
  if (onRequest) onRequest(request);
  SimOutcome out;
  std::optional<FaultKind> fault;
  // The general queue comes first. A per-packet fault is consulted only when the queue is empty
  // and the request has a packet byte. Each consumed fault lowers its run's count, and the run is
  // dropped at zero.
  if (!faults_.empty()) {
    fault = faults_.front().kind;
    if (--faults_.front().count == 0) faults_.pop_front();
  } else if (request.size() > wire::kBytePacket) {
    const auto forPacket = packetFaults_.find(request[wire::kBytePacket]);
    if (forPacket != packetFaults_.end()) {
      fault = forPacket->second.kind;
      if (--forPacket->second.count == 0) packetFaults_.erase(forPacket);
    }
  }
  if (fault == FaultKind::kReject) {
    out.kind = SimOutcome::Kind::kReject;
    return out;
  }
  if (fault == FaultKind::kNoReply) {
    out.kind = SimOutcome::Kind::kNoReply;
    return out;
  }

  // The framing check comes after fault selection, so an unframeable request still uses up a
  // queued fault.
  if (request.size() < wire::kBareRequestSize || request[0] != wire::kStart) {
    out.kind = SimOutcome::Kind::kNoReply;  // the firmware ignores what it cannot frame
    return out;
  }
  if (bootMode_) {
    BootFirmware::Action action;
    out = boot_.Exchange(request, action);
    // Restart(false) unplugs the unit, leaves boot mode and schedules the replug into the normal
    // firmware.
    if (action == BootFirmware::Action::kRestartToNormal) Restart(false);
    return out;
  }
  const uint8_t packet = request[wire::kBytePacket];
  // Only a bare 3-byte frame counts as the boot command. With no leave delay the firmware stays on
  // the bus, but the command still gets no reply.
  if (packet == kBootCommand && request.size() == wire::kBareRequestSize) {
    // The normal firmware drops off the bus (at once unless told otherwise) and comes back as
    // the boot firmware.
    if (leaveDelay_ && leaveDelay_->count() == 0)
      Restart(true);
    else if (leaveDelay_)
      leaveAt_ = now_ + *leaveDelay_;
    out.kind = SimOutcome::Kind::kNoReply;
    return out;
  }
  // Anything else, including a 28-byte frame with another kind byte, is treated as a read and
  // changes nothing.
  const bool write = request.size() == wire::kWriteSize &&
                     request[wire::kByteKind] == wire::kKindWrite &&
                     request[wire::kByteEnd] == wire::kEnd;
  Payload incoming{};
  if (write)
    std::copy(request.begin() + wire::kPayloadAt, request.begin() + wire::kByteEnd,
              incoming.begin());

  const Payload* reply = nullptr;
  Payload live;
  switch (packet) {
    // Packet 1 is read-only: a write to it is answered with the live values and stored nowhere.
    case 1:
      live = LivePayload();
      reply = &live;
      break;
    case 2:
      if (write) {
        packet2_ = incoming;
        // A new hours value written by the control centre starts its hour afresh.
        hoursFraction_ = 0;
      }
      reply = &packet2_;
      break;
    case 3:
      if (write) packet3_ = incoming;
      reply = &packet3_;
      break;
    case 6:
      if (write) packet6_ = incoming;
      reply = &packet6_;
      break;
    case 7:
      if (write) packet7_ = incoming;
      reply = &packet7_;
      break;
    default:
      break;
  }
  // Packet 0x85 has no payload, so it is counted and falls through to the 3-byte answer below.
  if (packet == kShutdownNotice) ++shutdownNotices_;

  // An unknown packet, or the kAck3 fault, gets a 3-byte answer of start, packet number and end.
  if (reply == nullptr || fault == FaultKind::kAck3) {
    out.reply = {wire::kStart, packet, wire::kEnd};
    return out;
  }
  out.reply = Frame(packet, *reply);
  // Cutting 28 bytes to 27 drops the end marker.
  if (fault == FaultKind::kShort) out.reply.resize(wire::kShortReplySize);
  if (fault == FaultKind::kWrongPacket) out.reply[wire::kBytePacket] = wire::kIgnoredPacket;
  return out;
}

void SimUnit::Unplug() {
  // Counts only real departures, so unplugging twice adds one.
  if (plugged_) ++unplugs_;
  plugged_ = false;
}

void SimUnit::Plug() {
  if (plugged_) return;
  plugged_ = true;
  // Faults still queued from before the unplug are dropped, along with the old power-up timing.
  poweredAt_ = now_;  // a fresh power-up sequence
  faults_.clear();
  packetFaults_.clear();
}

void SimUnit::SetStatus(int code) {
  // The status stays fixed until ReleaseStatus, since StepModel copies fixedStatus_ over the
  // model.
  fixedStatus_ = code;
  status_ = code;
}
void SimUnit::ReleaseStatus() {
  fixedStatus_.reset();
}

void SimUnit::SetTemperature(int sensor, int tenths) {
  // A sensor number outside 1 to 5 is ignored.
  if (sensor < 1 || sensor > kSensorCount) return;
  tempFixed_[sensor - 1] = true;
  tempTenths_[sensor - 1] = tenths;
  tempCelsius_[sensor - 1] = tenths / 10.0;
}

void SimUnit::SetAbsent(int sensor) {
  SetTemperature(sensor, kAbsentTenths);
}

void SimUnit::ReleaseTemperature(int sensor) {
  if (sensor < 1 || sensor > kSensorCount) return;
  tempFixed_[sensor - 1] = false;
  // An absent sensor was at -99.0 °C, so the evaporator model restarts from room temperature
  // instead. Other sensors get room temperature at the next StepModel.
  if (tempTenths_[sensor - 1] == kAbsentTenths) tempCelsius_[sensor - 1] = kAmbientCelsius;
}

void SimUnit::SetFan(bool rear, int rpm) {
  (rear ? fixedRear_ : fixedFront_) = rpm;
  (rear ? rearRpm_ : frontRpm_) = rpm;
}
void SimUnit::ReleaseFan(bool rear) {
  (rear ? fixedRear_ : fixedFront_).reset();
}

void SimUnit::SetHours(int h) {
  WriteU16Le(packet2_, config::kHours, h);
}

void SimUnit::SetCharset(char letter) {
  packet2_[config::kCharset] = static_cast<uint8_t>(letter);
}

void SimUnit::SetUnitLetter(char letter) {
  packet2_[config::kUnitLetter] = static_cast<uint8_t>(letter);
}

void SimUnit::InjectFault(FaultKind kind, int count) {
  if (count <= 0) return;
  // A run of the same kind as the last one is extended, with the count saturating at the int
  // maximum instead of overflowing.
  if (!faults_.empty() && faults_.back().kind == kind) {
    int& pending = faults_.back().count;
    pending = count > std::numeric_limits<int>::max() - pending ? std::numeric_limits<int>::max()
                                                                : pending + count;
  } else {
    faults_.push_back({kind, count});
  }
}

void SimUnit::InjectPacketFault(uint8_t packet, FaultKind kind, int count) {
  // Replaces any fault already pending for that packet.
  if (count > 0) packetFaults_[packet] = {kind, count};
}

std::string SimUnit::displayLine1() const {
  // Only the first 16 of the 24 payload bytes are shown.
  return std::string(packet6_.begin(), packet6_.begin() + 16);
}
std::string SimUnit::displayLine2() const {
  return std::string(packet7_.begin(), packet7_.begin() + 16);
}

}  // namespace glacien::sim
