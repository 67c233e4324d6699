#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/clock.h"
#include "sim/boot_firmware.h"
#include "sim/scenario.h"

namespace glacien::sim {

// What the unit does with one request on the wire.
struct SimOutcome {
  enum class Kind { kReply, kNoReply, kReject };
  Kind kind = Kind::kReply;
  std::vector<uint8_t> reply;
};

// The unit's behaviour, independent of any transport: the packet protocol of its normal
// firmware, a plausible live model, scenario commands and injected faults. Time is handed in by
// the caller, so the same object serves the in-process backend and a real USB gadget.
class SimUnit {
 public:
  static constexpr int kSensorCount = 5;
  static constexpr int kAbsentTenths = -990;
  static constexpr size_t kPayloadSize = 24;
  // From a restart command until the unit is back on the bus.
  static constexpr Millis kRestartDelay{1000};
  using Payload = std::array<uint8_t, kPayloadSize>;

  explicit SimUnit(std::vector<ScenarioCommand> scenario = {});

  // Applies every scenario command due by `now` and moves the live model to `now`.
  void Advance(Millis now);
  // When the next scenario command falls due, if any is left.
  std::optional<Millis> NextScenarioTime() const;
  // The next scenario command or the end of a restart, whichever comes first.
  std::optional<Millis> NextEventTime() const;

  // Handles one request frame (3 or 28 bytes) at the time last given to Advance.
  SimOutcome Exchange(std::span<const uint8_t> request);

  // Plugged in (on the bus) or not; the transport watches this to attach and detach.
  bool plugged() const { return plugged_; }
  // How often it left the bus, so that a transport that looks now and then still sees a quick
  // restart between two looks.
  int unplugs() const { return unplugs_; }
  void Unplug();
  void Plug();

  // Person-facing controls (the simulated unit's window and tests).
  void SetStatus(int code);  // fixes the status code
  void ReleaseStatus();      // the live model decides again
  void SetTemperature(int sensor, int tenths);
  void SetAbsent(int sensor);
  void ReleaseTemperature(int sensor);
  void SetFan(bool rear, int rpm);
  void ReleaseFan(bool rear);
  void SetHours(int hours);
  void SetCharset(char letter);
  void SetUnitLetter(char letter);  // the unit of its own display, C or F
  // The next `count` requests meet the fault, after those injected before.
  void InjectFault(FaultKind kind, int count);
  // The next `count` requests for `packet` meet the fault, when no fault above is due (a display
  // that never answers, one lost read).
  void InjectPacketFault(uint8_t packet, FaultKind kind, int count);
  // The boot firmware runs from the next restart (or at once, before the unit is attached).
  void EnterBootMode() { bootMode_ = true; }
  void LeaveBootMode() { bootMode_ = false; }
  // How long a restart keeps the unit off the bus; nothing: it never comes back.
  void SetRestartDelay(std::optional<Millis> delay) { restartDelay_ = delay; }
  // How long the normal firmware stays on the bus after the boot command; nothing: it never
  // leaves.
  void SetLeaveDelay(std::optional<Millis> delay) { leaveDelay_ = delay; }
  // How long the unit takes to accept one packet of a request on the bus: none at once; nothing:
  // it accepts none, and every write waits out its time-out (a unit whose input is stuck).
  void SetWritePacketTime(std::optional<Millis> perPacket) { writePacketTime_ = perPacket; }
  std::optional<Millis> writePacketTime() const { return writePacketTime_; }
  // Whether the next request of the control centre is taken and answered without a wait: no
  // fault is due, the input is not slow and the normal firmware runs (the boot firmware ignores
  // some reads).
  bool AnswersAtOnce() const {
    return faults_.empty() && packetFaults_.empty() && !bootMode_ && writePacketTime_ == Millis(0);
  }

  // What the unit shows and holds.
  int status() const { return status_; }
  int temperatureTenths(int sensor) const { return tempTenths_[sensor - 1]; }
  int fanRpm(bool rear) const { return rear ? rearRpm_ : frontRpm_; }
  int hours() const;
  char charset() const { return static_cast<char>(packet2_[3]); }
  char unitLetter() const { return static_cast<char>(packet2_[1]); }
  int bootTemperatureTenths() const;
  const Payload& packet2() const { return packet2_; }
  const Payload& packet3() const { return packet3_; }
  // The two 16-character lines of the front-panel display, as raw bytes.
  std::string displayLine1() const;
  std::string displayLine2() const;
  bool bootMode() const { return bootMode_; }
  const BootFirmware& bootFirmware() const { return boot_; }
  BootFirmware& bootFirmware() { return boot_; }
  // How many shutdown notices (0x85) arrived.
  int shutdownNotices() const { return shutdownNotices_; }
  // The newest requests received, newest last (tests read it); older ones are forgotten, so a
  // simulated unit that runs for days does not grow.
  static constexpr size_t kKeptRequests = 4096;
  const std::deque<std::vector<uint8_t>>& requests() const { return requests_; }
  void ClearRequests() { requests_.clear(); }
  // Sees every request as it arrives (tests time them).
  std::function<void(std::span<const uint8_t>)> onRequest;

 private:
  void Apply(const ScenarioCommand& command);
  void StepModel(Millis now);
  Payload LivePayload() const;
  std::vector<uint8_t> Frame(uint8_t packet, const Payload& payload) const;
  bool CompressorRunning() const;
  void Restart(bool intoBootFirmware);

  std::vector<ScenarioCommand> scenario_;
  size_t nextCommand_ = 0;
  Millis now_{0};
  Millis modelTime_{0};
  Millis poweredAt_{0};
  bool plugged_ = true;
  int unplugs_ = 0;

  int status_ = 0;
  std::optional<int> fixedStatus_;
  std::array<double, kSensorCount> tempCelsius_{};
  std::array<int, kSensorCount> tempTenths_{};
  std::array<bool, kSensorCount> tempFixed_{};
  int frontRpm_ = 0;
  int rearRpm_ = 0;
  std::optional<int> fixedFront_, fixedRear_;
  double hoursFraction_ = 0;
  struct FaultRun {
    FaultKind kind;
    int count;
  };
  std::deque<FaultRun> faults_;  // a count each, not an entry per fault
  std::map<uint8_t, FaultRun> packetFaults_;
  int shutdownNotices_ = 0;

  Payload packet2_{};
  Payload packet3_{};
  Payload packet6_{};
  Payload packet7_{};
  std::deque<std::vector<uint8_t>> requests_;

  BootFirmware boot_;
  bool bootMode_ = false;
  std::optional<Millis> restartDelay_ = kRestartDelay;
  std::optional<Millis> replugAt_;
  std::optional<Millis> leaveDelay_ = Millis(0);
  std::optional<Millis> leaveAt_;
  std::optional<Millis> writePacketTime_ = Millis(0);
};

}  // namespace glacien::sim
